// The C# binding against the real library (run with mono): the raw
// declarations and their marshalling, and the MimeEntity layer on a real
// message, on a message it builds with a pushed part, and on the error paths.
//   mono BindingTests.exe SAMPLE.eml qvmime64.def qvmime.h qvmimeutil64.def qvmime_util.h SCRATCH_FOLDER
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Text.RegularExpressions;
using System.Runtime.InteropServices;
using System.Text;
using Qvmime;

static class BindingTests
{
    static string samplePath, defPath, headerPath, utilDefPath, utilHeaderPath, scratch;
    static int failures;

    static void Check(bool condition, string what)
    {
        if (condition) return;
        failures += 1;
        Console.Error.WriteLine("FAILED: " + what);
    }

    static void Equal<T>(T expected, T actual, string what)
    {
        Check(EqualityComparer<T>.Default.Equals(expected, actual),
              string.Format("{0}: expected <{1}>, got <{2}>", what, expected, actual));
    }

    static void Throws(uint code, Action action, string what)
    {
        try {
            action();
            Check(false, what + ": no exception");
        } catch (MimeException error) {
            Equal(code, error.Code, what + " (" + error.Message + ")");
            Equal(MimeException.TextOf(code), error.CodeText, what + ": text");
        }
    }

    // Every export of the list has its declaration, and no declaration names
    // a function the library lacks. Each declaration has the header's number
    // of parameters and passes by reference exactly those that the header
    // takes as a pointer to a value or to a callback structure.
    static void DeclaresEveryExport()
    {
        DeclaresEveryExportOf(typeof(NativeMethods), defPath, headerPath, 47);
        DeclaresEveryExportOf(typeof(UtilNativeMethods), utilDefPath, utilHeaderPath, 25);
    }

    static void DeclaresEveryExportOf(Type declarations, string defPath, string headerPath, int exports)
    {
        var header = new Dictionary<string, string[]>();
        foreach (Match match in Regex.Matches(File.ReadAllText(headerPath), @"QVMIME_CALL\s+(QVMIME\w+)\(([^)]*)\);")) {
            string parameters = Regex.Replace(match.Groups[2].Value, @"\s+", " ").Trim();
            header[match.Groups[1].Value] = parameters == "void" ? new string[0] : parameters.Split(',');
        }
        var listed = File.ReadAllLines(defPath).Select(line => line.Trim())
                         .Where(line => line.StartsWith("QVMIME")).ToList();
        var declared = new HashSet<string>();
        foreach (MethodInfo method in declarations.GetMethods(BindingFlags.Public | BindingFlags.Static)) {
            if ((method.Attributes & MethodAttributes.PinvokeImpl) == 0) continue;
            var import = (DllImportAttribute)method.GetCustomAttributes(typeof(DllImportAttribute), false).Single();
            string name = import.EntryPoint ?? method.Name;
            declared.Add(name);
            string[] expected;
            if (!header.TryGetValue(name, out expected)) continue;
            ParameterInfo[] parameters = method.GetParameters();
            if (parameters.Length != expected.Length) {
                Check(false, string.Format("{0}: {1} parameters, the header has {2}", name, parameters.Length,
                                           expected.Length));
                continue;
            }
            for (int i = 0; i < parameters.Length; ++i) {
                bool byReference = Regex.IsMatch(expected[i], @"(QVMIME_U32|Callbacks)\s*\*");
                Check(parameters[i].ParameterType.IsByRef == byReference,
                      string.Format("{0}: '{1}' passed {2}", name, expected[i].Trim(),
                                    parameters[i].ParameterType.IsByRef ? "by reference" : "by value"));
            }
        }
        foreach (string name in listed) Check(declared.Contains(name), "no declaration of " + name);
        declared.ExceptWith(listed);
        declared.ExceptWith(new[] { "QVMIMEGetLastError", "QVMIMESetLastError" });
        Check(declared.Count == 0, "declarations of no export: " + string.Join(", ", declared));
        Equal(exports, listed.Count, "exports listed in " + defPath);
    }

    // Texts in and out, the UTF-16 result, the 4-byte BOOL, lengths that
    // count the NUL, the last-error value.
    static void MarshalsAsTheHeaderSays()
    {
        const string words = "=?utf-8?q?caf=C3=A9?= and =?iso-8859-1?b?8m5l?=";
        uint length = 0;
        Check(NativeMethods.QVMIMEDecodeEncodedWords(words, (char[])null, ref length), "size of the decoded words");
        Equal(13u, length, "decoded length with its NUL");
        var output = new char[length];
        Check(NativeMethods.QVMIMEDecodeEncodedWords(words, output, ref length), "decoded words");
        Equal("café and òne\0", new string(output, 0, (int)length - 1) + output[length - 1], "decoded words as char[]");
        var builder = new StringBuilder(16);
        length = (uint)builder.Capacity;
        Check(NativeMethods.QVMIMEDecodeEncodedWords(words, builder, ref length), "decoded words into a StringBuilder");
        Equal("café and òne", builder.ToString(), "decoded words as StringBuilder");

        // A short buffer: 234, the first characters and a NUL.
        var shortBuffer = new char[4];
        length = 4;
        Check(!NativeMethods.QVMIMEDecodeEncodedWords(words, shortBuffer, ref length), "short buffer fails");
        Equal(MimeException.MoreData, NativeMethods.LastError(), "short buffer code");
        Equal("caf\0", new string(shortBuffer), "short buffer contents");

        length = 0;
        Check(NativeMethods.QVMIMEEncodeEncodedWord("Grüße", "utf-8", NativeMethods.EncodingQ, null, ref length),
              "size of an encoded word");
        var encoded = new byte[length];
        Check(NativeMethods.QVMIMEEncodeEncodedWord("Grüße", "utf-8", NativeMethods.EncodingQ, encoded, ref length),
              "encoded word");
        Equal("=?utf-8?Q?Gr=C3=BC=C3=9Fe?=", MimeText.Decode(encoded), "encoded word text");
        Equal("Grüße", MimeEntity.DecodeWords(MimeText.Decode(encoded)), "encoded word back");

        Check(NativeMethods.QVMIMEContainsEncodedWords("a =?x?q?y?= b"), "contains encoded words");
        Check(!NativeMethods.QVMIMEContainsEncodedWords("plain"), "contains no encoded words");
        Equal(MimeException.InvalidParameter, NativeMethods.LastError(), "no encoded words code");

        length = 0;
        Check(NativeMethods.QVMIMEConvertCharsetToString(1252, null, ref length), "size of a charset name");
        var charset = new byte[length];
        Check(NativeMethods.QVMIMEConvertCharsetToString(1252, charset, ref length), "charset name");
        Equal("windows-1252", MimeText.Decode(charset), "charset of 1252");
        Equal(13u, length, "charset length with its NUL");

        uint decided;
        byte[] header = Encoding.ASCII.GetBytes("Subject: x\r\n");
        Check(NativeMethods.QVMIMEIsValidMIME(header, (uint)header.Length, out decided) && decided == 1, "valid MIME");

        IntPtr entity = NativeMethods.QVMIMECreate();
        uint value;
        Check(NativeMethods.QVMIMESetCustomData(entity, 0xDEADBEEF), "set custom data");
        Check(NativeMethods.QVMIMEGetCustomData(entity, out value) && value == 0xDEADBEEF, "custom data back");
        NativeMethods.QVMIMERelease(entity);
        Check(!NativeMethods.QVMIMEGetCustomData(entity, out value), "a released handle fails");
        Equal(MimeException.InvalidHandle, NativeMethods.LastError(), "released handle code");
        Check(!NativeMethods.QVMIMEGetPartCount(IntPtr.Zero, out value), "a null handle fails");
        Equal(MimeException.InvalidHandle, NativeMethods.LastError(), "null handle code");
    }

    // The sample: nested multiparts, encoded-word headers, a PDF and an image.
    static void DecodesARealMessage()
    {
        using (MimeEntity message = MimeEntity.Load(samplePath)) {
            Equal("Rechnung für März – Grüße aus Köln", message.GetDecodedHeader("subject"), "subject");
            Equal(null, message.GetHeader("X-Not-There"), "a missing header");
            MimeHeader type = message.Headers.Single(h => h.Name == "Content-Type");
            Equal("multipart/mixed", type.Value, "content type");
            Equal("=_mixed_7f3a", type["boundary"], "boundary parameter");

            var tree = new List<string>();
            Walk(message, "1", tree);
            Equal(string.Join("|", new[] {
                "1 multipart/mixed", "1.1 multipart/alternative", "1.1.1 text/plain 202",
                "1.1.2 multipart/related", "1.1.2.1 text/html 332", "1.1.2.2 image/png 401",
                "1.2 application/pdf 402"}), string.Join("|", tree), "the tree of the sample");

            MimeEntity pdf = message.Parts[1];
            Equal("attachment", pdf.Headers.Single(h => h.Name == "Content-Disposition").Value, "disposition");
            Equal("%PDF", Encoding.ASCII.GetString(pdf.GetBody(), 0, 4), "the PDF body");
            string text = message.Parts[0].Parts[0].GetBodyText(Encoding.UTF8);
            Check(text.StartsWith("Hallo Bob,") && text.Contains("für März"), "the text body: " + text);
        }
        // The same message pushed through a stream in pieces.
        using (FileStream input = File.OpenRead(samplePath))
        using (MimeEntity pushed = MimeEntity.Load(input))
            Equal(402, pushed.Parts[1].GetBody().Length, "the PDF of the pushed message");
    }

    static void Walk(MimeEntity entity, string path, List<string> tree)
    {
        string type = entity.GetHeader("Content-Type") ?? "text/plain";
        type = type.Split(';')[0].Trim();
        IReadOnlyList<MimeEntity> parts = entity.Parts;
        tree.Add(parts.Count == 0 ? path + " " + type + " " + entity.GetBody().Length : path + " " + type);
        for (int i = 0; i < parts.Count; ++i) Walk(parts[i], path + "." + (i + 1), tree);
    }

    // A message with a text part, a part whose body is pushed from a stream
    // while it is encoded, and a file part. The parts are disposed before the
    // message is encoded: the message still holds them.
    static MimeEntity BuildMessage(byte[] payload, string attachment)
    {
        var message = new MimeEntity();
        message.SetHeader("Subject", "built in C#");
        message.SetHeader("MIME-Version", "1.0");
        using (var text = new MimeEntity())
        using (var pushed = new MimeEntity())
        using (var file = new MimeEntity()) {
            text.SetHeader("Content-Type", "text/plain");
            text.SetHeaderParameter("Content-Type", "charset", "utf-8");
            text.SetHeader("Content-Transfer-Encoding", "quoted-printable");
            byte[] body = Encoding.UTF8.GetBytes("Grüße\r\n");
            text.AddBody(body);
            body[0] = (byte)'X';   // the entity holds its own copy
            message.AddPart(text);

            pushed.SetHeader("Content-Type", "application/octet-stream");
            pushed.SetHeader("Content-Transfer-Encoding", "base64");
            pushed.AddBodyFromStream(new MemoryStream(payload));
            message.AddPart(pushed);

            file.SetHeader("Content-Type", "text/plain");
            file.AddBodyFromFile(attachment);
            message.AddPart(file);
        }
        GC.Collect();
        GC.WaitForPendingFinalizers();
        return message;
    }

    // Encoded to memory and to a file, then decoded again.
    static void BuildsAndEncodesAMessageWithAPushedPart()
    {
        var payload = new byte[200000];
        new Random(19).NextBytes(payload);
        string attachment = Path.Combine(scratch, "attachment.txt");
        File.WriteAllText(attachment, "from a file\r\n");
        string saved = Path.Combine(scratch, "built.eml");

        byte[] encoded;
        using (MimeEntity message = BuildMessage(payload, attachment)) {
            encoded = message.Encode();
            try {
                message.Save(saved);
                Check(false, "a second encoding of a pushed body: no exception");
            } catch (InvalidOperationException) {
            }
        }
        using (MimeEntity message = BuildMessage(payload, attachment))
            message.Save(saved);
        foreach (MimeEntity decoded in new[] { MimeEntity.Parse(encoded), MimeEntity.Load(saved) }) {
            using (decoded) {
                Equal("built in C#", decoded.GetHeader("Subject"), "subject of the built message");
                Equal(3, decoded.Parts.Count, "parts of the built message");
                Equal("Grüße\r\n", decoded.Parts[0].GetBodyText(Encoding.UTF8), "text part");
                byte[] back = decoded.Parts[1].GetBody();
                Check(back.SequenceEqual(payload), "the pushed part comes back whole: " + back.Length + " bytes");
                Equal("from a file\r\n", decoded.Parts[2].GetBodyText(Encoding.ASCII), "file part");
            }
        }
    }

    // Decoding to callbacks: delegates held by the caller survive a
    // collection between the setup call and the decode call.
    static void KeepsDecodeCallbacksAlive()
    {
        var bodies = new List<int>();
        var holder = new DecodeHolder(bodies);
        IntPtr entity = NativeMethods.QVMIMECreate();
        DecodeCallbacks callbacks = holder.Callbacks();
        Check(NativeMethods.QVMIMEDecodeMessageToStream(entity, ref callbacks), "decode to callbacks");
        callbacks = new DecodeCallbacks();
        GC.Collect();
        GC.WaitForPendingFinalizers();
        Check(NativeMethods.QVMIMEDecodeMessageFromFile(entity, samplePath), "decode from the file");
        NativeMethods.QVMIMERelease(entity);
        GC.KeepAlive(holder);
        Equal("202 332 401 402", string.Join(" ", bodies), "bodies delivered to the callbacks");
    }

    sealed class DecodeHolder
    {
        readonly List<int> bodies;
        readonly Dictionary<IntPtr, int> sizes = new Dictionary<IntPtr, int>();
        readonly OpenPartCallback open;
        readonly WriteCallback write;
        int next = 1;

        public DecodeHolder(List<int> found)
        {
            bodies = found;
            open = (IntPtr context, IntPtr entity, out IntPtr partContext) => {
                partContext = new IntPtr(next++);
                sizes[partContext] = 0;
                return 1;
            };
            write = (context, entity, data, length, end) => {
                sizes[context] += (int)length;
                if (end != 0) bodies.Add(sizes[context]);
                return 0;
            };
        }

        public DecodeCallbacks Callbacks()
        {
            return new DecodeCallbacks { OnOpenPart = open, OnWrite = write };
        }
    }

    static void ReportsErrorsWithCodeAndText()
    {
        Throws(MimeException.FileNotFound, () => MimeEntity.Load(Path.Combine(scratch, "missing.eml")),
               "loading a missing file");
        Throws(MimeException.NoBoundary,
               () => MimeEntity.Parse(Encoding.ASCII.GetBytes("Content-Type: multipart/mixed\r\n\r\nbody\r\n")),
               "multipart without boundary");
        using (MimeEntity message = MimeEntity.Load(samplePath)) {
            Throws(MimeException.PartIsMultipart, () => message.GetBody(), "the body of a multipart");
            Throws(MimeException.NoHeader, () => message.SetHeaderParameter("X-None", "a", "b"),
                   "a parameter of a missing field");
            Throws(MimeException.AddPartFailed, () => message.Parts[0].AddPart(message), "a message inside its part");
        }
        using (var empty = new MimeEntity())
            Throws(MimeException.OpenFailed, () => empty.Save(Path.Combine(scratch, "no-folder", "x.eml")),
                   "saving into a missing folder");

        // A failing output stream stops the writer; its exception comes back.
        using (var message = new MimeEntity()) {
            message.SetHeader("Subject", "x");
            message.AddBody(new byte[] { 65 });
            try {
                message.Encode(new FailingStream());
                Check(false, "a failing stream: no exception");
            } catch (MimeException error) {
                Check(error.InnerException is IOException, "the stream's exception inside: " + error);
            }
        }
        var disposed = new MimeEntity();
        disposed.Dispose();
        try {
            disposed.SetHeader("Subject", "x");
            Check(false, "a disposed entity: no exception");
        } catch (ObjectDisposedException) {
        }
        Equal("error 0xC0EA7777", MimeException.TextOf(0xC0EA7777), "the text of an unknown code");
    }

    // The companion library's decoded names and texts, its error texts in
    // the exceptions, and names and texts written through it.
    static void UsesTheCompanionLibrary()
    {
        using (MimeEntity message = MimeEntity.Load(samplePath)) {
            Equal("Rechnung für März – Grüße aus Köln", message.GetHeaderText("Subject"), "decoded subject");
            Equal(null, message.GetHeaderText("X-Not-There"), "a missing header text");
            Equal("multipart/mixed", message.MediaType, "media type");
            MimeEntity pdf = message.Parts[1];
            Equal("Rechnung März 2026.pdf", pdf.FileName, "the PDF's file name");
            Equal("application/pdf", pdf.MediaType, "the PDF's media type");
            Equal(null, message.FileName, "no file name");
            Check(message.Parts[0].Parts[0].GetText().StartsWith("Hallo Bob,\r\n\r\nanbei die Rechnung für März"),
                  "the text body converted");
            Throws(MimeException.NotText, () => message.GetText(), "the text of a multipart");
        }
        Equal("passwd", MimeUtil.SanitizeFileName("../../etc/passwd"), "a path made a name");
        Equal("_CON.txt", MimeUtil.SanitizeFileName("CON.txt"), "a device name");
        Throws(MimeException.NoSafeName, () => MimeUtil.SanitizeFileName(".."), "nothing safe left");
        Equal("café", MimeUtil.DecodeHeaderText("=?utf-8?q?caf?= =?utf-8?q?=C3=A9?="), "joined words");

        var decoded = new char[32];
        uint length = (uint)decoded.Length;
        Check(UtilNativeMethods.QVMIMEUtilDecodeHeaderTextW(Utf8.Z("=?iso-8859-1?q?Gr=FC=DFe?="), decoded, ref length),
              "decoded into UTF-16");
        Equal("Grüße", new string(decoded, 0, (int)length - 1), "UTF-16 header text");

        // The exceptions carry the companion library's texts.
        var text = new byte[64];
        length = (uint)text.Length;
        Check(UtilNativeMethods.QVMIMEUtilGetErrorText(MimeException.MoreData, text, ref length), "error text");
        Equal(Utf8.Decode(text), MimeException.TextOf(MimeException.MoreData), "error text of 234");
        Equal("file not found", MimeException.TextOf(MimeException.FileNotFound), "error text of 2");

        byte[] encoded;
        using (var message = new MimeEntity()) {
            message.SetHeaderText("Subject", "Grüße aus Köln");
            message.SetHeader("MIME-Version", "1.0");
            message.SetHeader("Content-Type", "text/plain");
            message.FileName = "Grüße 2026.txt";
            message.AddBody(Encoding.ASCII.GetBytes("body\r\n"));
            encoded = message.Encode();
        }
        Check(Encoding.ASCII.GetString(encoded).Contains("Subject: =?"), "the subject as encoded words");
        using (MimeEntity back = MimeEntity.Parse(encoded)) {
            Equal("Grüße aus Köln", back.GetHeaderText("Subject"), "subject back");
            Equal("Grüße 2026.txt", back.FileName, "file name back");
        }
    }

    sealed class FailingStream : MemoryStream
    {
        public override void Write(byte[] buffer, int offset, int count) { throw new IOException("disk on fire"); }
    }

    static int Main(string[] arguments)
    {
        samplePath = arguments[0];
        defPath = arguments[1];
        headerPath = arguments[2];
        utilDefPath = arguments[3];
        utilHeaderPath = arguments[4];
        scratch = arguments[5];
        Directory.CreateDirectory(scratch);
        var tests = new Action[] {
            DeclaresEveryExport, MarshalsAsTheHeaderSays, DecodesARealMessage,
            BuildsAndEncodesAMessageWithAPushedPart, KeepsDecodeCallbacksAlive, ReportsErrorsWithCodeAndText,
            UsesTheCompanionLibrary,
        };
        foreach (Action test in tests) {
            int before = failures;
            try {
                test();
            } catch (Exception error) {
                failures += 1;
                Console.Error.WriteLine("FAILED: " + test.Method.Name + " threw " + error);
            }
            Console.WriteLine((failures == before ? "ok      " : "FAILED  ") + test.Method.Name);
        }
        Console.WriteLine(failures == 0 ? "all passed" : failures + " checks failed");
        return failures == 0 ? 0 : 1;
    }
}
