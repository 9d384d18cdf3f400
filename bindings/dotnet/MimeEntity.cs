using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;

namespace Qvmime
{
    // A message, or one part of one: an entity handle of the library.
    // Dispose gives the handle back (parts read through Parts go with it).
    //
    //   using (MimeEntity message = MimeEntity.Load("mail.eml"))
    //       foreach (MimeEntity part in message.Parts)
    //           Console.WriteLine(part.GetHeader("Content-Type") + ": " + part.GetBody().Length);
    public sealed class MimeEntity : IDisposable
    {
        sealed class EntityHandle : SafeHandle
        {
            public EntityHandle(IntPtr handle) : base(IntPtr.Zero, true) { SetHandle(handle); }
            public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
            protected override bool ReleaseHandle() { NativeMethods.QVMIMERelease(handle); return true; }
        }

        sealed class StreamHandle : SafeHandle
        {
            public StreamHandle(IntPtr handle) : base(IntPtr.Zero, true) { SetHandle(handle); }
            public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
            protected override bool ReleaseHandle() { NativeMethods.QVMIMEReleaseStream(handle); return true; }
        }

        // A body in memory of our own, which the library reads when the
        // message is encoded.
        sealed class BodyMemory : SafeHandle
        {
            public BodyMemory(int size) : base(IntPtr.Zero, true) { SetHandle(Marshal.AllocHGlobal(Math.Max(size, 1))); }
            public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
            protected override bool ReleaseHandle() { Marshal.FreeHGlobal(handle); return true; }
        }

        // What the entity was given as content, in order: the writer takes
        // the stream-fed bodies in this order, depth first.
        sealed class Content
        {
            public MimeEntity Part;       // a part added with AddPart
            public Stream PushedSource;   // a body pushed from this stream
            public StreamHandle Pushed;
            public bool Written;          // a pushed body goes into one encoding only
        }

        const int PushPieceSize = 64 * 1024;

        readonly EntityHandle handle;
        readonly List<Content> contents = new List<Content>();
        // Bodies in memory and push streams of this entity, and those that
        // disposed parts handed on (see Dispose).
        readonly List<SafeHandle> kept = new List<SafeHandle>();
        readonly List<MimeEntity> holders = new List<MimeEntity>();
        List<MimeEntity> parts;

        MimeEntity(IntPtr raw, string operation)
        {
            if (raw == IntPtr.Zero) throw MimeException.FromLastError(operation);
            handle = new EntityHandle(raw);
        }

        // A new, empty entity.
        public MimeEntity() : this(NativeMethods.QVMIMECreate(), "QVMIMECreate") { }

        // The raw handle, for calls of NativeMethods; valid while this object is.
        public IntPtr Handle { get { return Live(); } }

        // Decodes the message file at path into memory.
        public static MimeEntity Load(string path)
        {
            if (path == null) throw new ArgumentNullException("path");
            return Decode(message => {
                if (!NativeMethods.QVMIMEDecodeMessageFromFile(message.Live(), path))
                    throw MimeException.FromLastError("QVMIMEDecodeMessageFromFile '" + path + "'");
            });
        }

        // Decodes a message held in memory.
        public static MimeEntity Parse(byte[] message)
        {
            if (message == null) throw new ArgumentNullException("message");
            return Decode(entity => {
                if (!NativeMethods.QVMIMEDecodeMessageFromBuffer(entity.Live(), message, (uint)message.Length))
                    throw MimeException.FromLastError("QVMIMEDecodeMessageFromBuffer");
            });
        }

        // Decodes a message read from a stream, pushed to the library piece
        // by piece as it is read (never held whole).
        public static MimeEntity Load(Stream input)
        {
            if (input == null) throw new ArgumentNullException("input");
            return Decode(message => {
                var stream = new StreamHandle(NativeMethods.QVMIMEDecodeMessageFromStream(message.Live()));
                if (stream.IsInvalid) throw MimeException.FromLastError("QVMIMEDecodeMessageFromStream");
                using (stream) {
                    var piece = new byte[PushPieceSize];
                    int read;
                    while ((read = input.Read(piece, 0, piece.Length)) > 0)
                        Push(stream, piece, (uint)read, 0);
                    Push(stream, null, 0, 1);
                }
            });
        }

        static MimeEntity Decode(Action<MimeEntity> decode)
        {
            var message = new MimeEntity();
            try {
                if (!NativeMethods.QVMIMEDecodeMessageToBuffer(message.Live()))
                    throw MimeException.FromLastError("QVMIMEDecodeMessageToBuffer");
                decode(message);
                return message;
            } catch {
                message.Dispose();
                throw;
            }
        }

        static void Push(StreamHandle stream, byte[] data, uint length, uint end)
        {
            uint code = NativeMethods.QVMIMEWriteStream(stream.DangerousGetHandle(), data, length, end);
            if (code != 0) throw new MimeException("QVMIMEWriteStream", code);
        }

        // ---- Headers

        // Every header field with its parameters, in order.
        public IReadOnlyList<MimeHeader> Headers {
            get {
                IntPtr entity = Live();
                uint count;
                if (!NativeMethods.QVMIMEGetContentHeaderCount(entity, out count))
                    throw MimeException.FromLastError("QVMIMEGetContentHeaderCount");
                var headers = new List<MimeHeader>((int)count);
                for (uint field = 0; field < count; ++field) {
                    string[] nameValue = MimeText.Read("QVMIMEGetContentHeader", 2, (b, l) =>
                        NativeMethods.QVMIMEGetContentHeader(entity, field, b[0], ref l[0], b[1], ref l[1]));
                    uint parameterCount;
                    if (!NativeMethods.QVMIMEGetContentHeaderParamCount(entity, field, out parameterCount))
                        throw MimeException.FromLastError("QVMIMEGetContentHeaderParamCount");
                    var parameters = new List<MimeParameter>((int)parameterCount);
                    for (uint index = 0; index < parameterCount; ++index) {
                        string[] texts = MimeText.Read("QVMIMEGetContentHeaderParamEx", 4, (b, l) =>
                            NativeMethods.QVMIMEGetContentHeaderParamEx(entity, field, index, b[0], ref l[0], b[1],
                                                                        ref l[1], b[2], ref l[2], b[3], ref l[3]));
                        parameters.Add(new MimeParameter(texts[0], texts[1], texts[2], texts[3]));
                    }
                    headers.Add(new MimeHeader(nameValue[0], nameValue[1], parameters));
                }
                GC.KeepAlive(this);
                return headers;
            }
        }

        // The value of the first field with that name (any case) as written,
        // or null when there is none.
        public string GetHeader(string name)
        {
            if (name == null) throw new ArgumentNullException("name");
            IntPtr entity = Live();
            uint length = 0;
            if (!NativeMethods.QVMIMEGetContentHeaderValueEx(entity, name, null, ref length)) {
                uint code = NativeMethods.LastError();
                if (code == MimeException.NoHeader) return null;
                throw new MimeException("QVMIMEGetContentHeaderValueEx", code);
            }
            return MimeText.Read("QVMIMEGetContentHeaderValueEx", (b, l) =>
                NativeMethods.QVMIMEGetContentHeaderValueEx(entity, name, b[0], ref l[0]));
        }

        // The header's value with its RFC 2047 encoded words decoded, or null.
        public string GetDecodedHeader(string name)
        {
            string value = GetHeader(name);
            return value == null ? null : MimeText.DecodeWords(value);
        }

        // Sets the first field with that name, or appends one.
        public void SetHeader(string name, string value)
        {
            if (!NativeMethods.QVMIMESetContentHeader(Live(), name, value))
                throw MimeException.FromLastError("QVMIMESetContentHeader " + name);
        }

        // Sets a parameter of an existing field (null charset and language:
        // the ones the parameter had).
        public void SetHeaderParameter(string field, string name, string value, string charset = null,
                                       string language = null)
        {
            if (!NativeMethods.QVMIMESetContentHeaderParamEx(Live(), field, name, value, charset, language))
                throw MimeException.FromLastError("QVMIMESetContentHeaderParamEx " + field + "; " + name);
        }

        // ---- Through the companion library (qvmimeutil64): decoded texts

        // The text of the first field with that name, decoded (encoded
        // words, folds), or null when there is none.
        public string GetHeaderText(string name)
        {
            return UtilTextOrNull("QVMIMEUtilGetHeaderText", MimeException.NoHeader, (b, l) =>
                UtilNativeMethods.QVMIMEUtilGetHeaderText(Live(), Utf8.Z(name), b[0], ref l[0]));
        }

        // Sets a field to a text, written as encoded words where it needs them.
        public void SetHeaderText(string name, string text)
        {
            if (!UtilNativeMethods.QVMIMEUtilSetHeaderText(Live(), Utf8.Z(name), Utf8.Z(text)))
                throw MimeException.FromLastError("QVMIMEUtilSetHeaderText " + name);
        }

        // The file name the entity gives for its content, decoded (RFC 2231,
        // RFC 2047), or null. The sender's name: see MimeUtil.SanitizeFileName.
        public string FileName {
            get {
                return UtilTextOrNull("QVMIMEUtilGetFileName", MimeException.NoFileName, (b, l) =>
                    UtilNativeMethods.QVMIMEUtilGetFileName(Live(), b[0], ref l[0]));
            }
            set {
                if (!UtilNativeMethods.QVMIMEUtilSetFileName(Live(), Utf8.Z(value)))
                    throw MimeException.FromLastError("QVMIMEUtilSetFileName");
            }
        }

        // "type/subtype" in lower case (text/plain when none is given).
        public string MediaType {
            get {
                string[] texts = MimeText.Read("QVMIMEUtilGetMediaType", 2, (b, l) =>
                    UtilNativeMethods.QVMIMEUtilGetMediaType(Live(), b[0], ref l[0], b[1], ref l[1]), Utf8.Decode);
                return texts[0] + "/" + texts[1];
            }
        }

        // A text body decoded and converted from its character set.
        public string GetText()
        {
            return MimeText.Read("QVMIMEUtilGetTextBody", 1, (b, l) =>
                UtilNativeMethods.QVMIMEUtilGetTextBody(Live(), b[0], ref l[0]), Utf8.Decode)[0];
        }

        string UtilTextOrNull(string operation, uint missing, MimeText.Call call)
        {
            try {
                return MimeText.Read(operation, 1, call, Utf8.Decode)[0];
            } catch (MimeException error) {
                if (error.Code == missing) return null;
                throw;
            }
        }

        // ---- Parts and bodies

        // The parts of a multipart entity (empty for any other). They belong
        // to this object: disposing it disposes them.
        public IReadOnlyList<MimeEntity> Parts {
            get {
                if (parts != null) return parts;
                IntPtr entity = Live();
                uint count;
                if (!NativeMethods.QVMIMEGetPartCount(entity, out count))
                    throw MimeException.FromLastError("QVMIMEGetPartCount");
                var found = new List<MimeEntity>((int)count);
                try {
                    for (uint index = 0; index < count; ++index) {
                        IntPtr part = NativeMethods.QVMIMEGetPartEx(entity, index);
                        if (part == IntPtr.Zero) {
                            uint code = NativeMethods.LastError();
                            if (index == 0 && code == MimeException.NotMultipart) break;
                            throw new MimeException("QVMIMEGetPartEx", code);
                        }
                        found.Add(new MimeEntity(part, "QVMIMEGetPartEx"));
                    }
                } catch {
                    foreach (MimeEntity part in found) part.Dispose();
                    throw;
                }
                parts = found;
                return parts;
            }
        }

        // The decoded body of a part that has one in memory.
        public byte[] GetBody()
        {
            IntPtr entity = Live();
            uint size = 0;
            if (!NativeMethods.QVMIMEGetPartToBuffer(entity, null, ref size))
                throw MimeException.FromLastError("QVMIMEGetPartToBuffer");
            var body = new byte[size];
            if (size != 0 && !NativeMethods.QVMIMEGetPartToBuffer(entity, body, ref size))
                throw MimeException.FromLastError("QVMIMEGetPartToBuffer");
            if (size != body.Length) Array.Resize(ref body, (int)size);
            return body;
        }

        // The body of a part as text in the given encoding.
        public string GetBodyText(System.Text.Encoding encoding)
        {
            return encoding.GetString(GetBody());
        }

        // Adds a body held in memory (copied: the array may change afterwards).
        public void AddBody(byte[] data)
        {
            if (data == null) throw new ArgumentNullException("data");
            var copy = new BodyMemory(data.Length);
            Marshal.Copy(data, 0, copy.DangerousGetHandle(), data.Length);
            if (!NativeMethods.QVMIMEAddPartFromBuffer(Live(), copy.DangerousGetHandle(), (uint)data.Length)) {
                copy.Dispose();
                throw MimeException.FromLastError("QVMIMEAddPartFromBuffer");
            }
            kept.Add(copy);
            parts = null;
        }

        // Adds a file as body; it is read when the message is encoded.
        public void AddBodyFromFile(string path)
        {
            if (!NativeMethods.QVMIMEAddPartFromFile(Live(), path))
                throw MimeException.FromLastError("QVMIMEAddPartFromFile '" + path + "'");
            parts = null;
        }

        // Adds a body that is read from source and pushed to the library
        // while the message is encoded (Save or Encode), never held whole.
        public void AddBodyFromStream(Stream source)
        {
            if (source == null) throw new ArgumentNullException("source");
            var stream = new StreamHandle(NativeMethods.QVMIMEAddPartFromStream(Live()));
            if (stream.IsInvalid) throw MimeException.FromLastError("QVMIMEAddPartFromStream");
            contents.Add(new Content { PushedSource = source, Pushed = stream });
            kept.Add(stream);
            parts = null;
        }

        // Adds another entity as a part. The part stays the caller's to
        // dispose; the message holds a reference of its own in the library.
        public void AddPart(MimeEntity part)
        {
            if (part == null) throw new ArgumentNullException("part");
            if (!NativeMethods.QVMIMEAddPart(Live(), part.Live()))
                throw MimeException.FromLastError("QVMIMEAddPart");
            contents.Add(new Content { Part = part });
            part.holders.Add(this);
            parts = null;
        }

        // ---- Encoding

        // Encodes the message into a file.
        public void Save(string path)
        {
            if (path == null) throw new ArgumentNullException("path");
            Encode("QVMIMEEncodeMessageToFile '" + path + "'",
                   () => NativeMethods.QVMIMEEncodeMessageToFile(Live(), path));
        }

        // Encodes the message into a stream, in pieces as it is written.
        public void Encode(Stream output)
        {
            if (output == null) throw new ArgumentNullException("output");
            Exception failure = null;
            WriteCallback write = (context, entity, data, length, end) => {
                try {
                    var piece = new byte[length];
                    if (length != 0) Marshal.Copy(data, piece, 0, (int)length);
                    output.Write(piece, 0, piece.Length);
                    return 0;
                } catch (Exception error) {
                    // No exception may cross the library's frames: stop the
                    // writer with a code and rethrow once it has returned.
                    failure = error;
                    return WriteFault;
                }
            };
            var callbacks = new EncodeCallbacks { Write = write };
            try {
                Encode("QVMIMEEncodeMessageToStream",
                       () => NativeMethods.QVMIMEEncodeMessageToStream(Live(), ref callbacks));
            } catch (MimeException error) {
                if (failure != null) throw new MimeException("writing the encoded message", error.Code, failure);
                throw;
            }
            // The pushes write through the same delegate: it lives until here.
            GC.KeepAlive(write);
        }

        // The encoded message as bytes.
        public byte[] Encode()
        {
            using (var output = new MemoryStream()) {
                Encode(output);
                return output.ToArray();
            }
        }

        // ERROR_WRITE_FAULT: what a write callback returns when the caller's
        // stream failed.
        const uint WriteFault = 29;

        // Starts an encode call; when it waits for pushed bodies, pushes them
        // in the writer's order until the message is complete.
        void Encode(string operation, Func<bool> start)
        {
            // The library would write a spent push stream as an empty body.
            if (PushedInWriterOrder().Any(pushed => pushed.Written))
                throw new InvalidOperationException("a body pushed from a stream is written once: " +
                                                    "this message has been encoded already");
            if (start()) return;
            uint code = NativeMethods.LastError();
            if (code != MimeException.Pending) throw new MimeException(operation, code);
            foreach (Content pushed in PushedInWriterOrder()) {
                code = PushBody(pushed);
                if (code == 0) return;
                if (code != MimeException.Pending) throw new MimeException("QVMIMEWriteStream", code);
            }
            throw new MimeException(operation + ": the library waits for a body this entity did not add", code);
        }

        static uint PushBody(Content pushed)
        {
            pushed.Written = true;
            IntPtr stream = pushed.Pushed.DangerousGetHandle();
            var piece = new byte[PushPieceSize];
            int read;
            while ((read = pushed.PushedSource.Read(piece, 0, piece.Length)) > 0) {
                uint code = NativeMethods.QVMIMEWriteStream(stream, piece, (uint)read, 0);
                if (code != 0) return code;
            }
            return NativeMethods.QVMIMEWriteStream(stream, null, 0, 1);
        }

        IEnumerable<Content> PushedInWriterOrder()
        {
            foreach (Content content in contents) {
                if (content.Pushed != null) {
                    yield return content;
                } else {
                    foreach (Content inner in content.Part.PushedInWriterOrder()) yield return inner;
                }
            }
        }

        // ---- Words and lifetime

        // Decodes the RFC 2047 encoded words of a header text.
        public static string DecodeWords(string text)
        {
            return MimeText.DecodeWords(text);
        }

        IntPtr Live()
        {
            if (handle.IsClosed) throw new ObjectDisposedException("MimeEntity");
            return handle.DangerousGetHandle();
        }

        public void Dispose()
        {
            if (handle.IsClosed) return;
            if (parts != null)
                foreach (MimeEntity part in parts) part.Dispose();
            handle.Dispose();
            // A message that holds this entity as a part may still encode it:
            // its bodies and push streams pass to the nearest holder still
            // open, and go when no holder is open.
            MimeEntity holder = OpenHolder(new HashSet<MimeEntity>());
            if (holder != null) {
                holder.kept.AddRange(kept);
            } else {
                foreach (SafeHandle resource in kept) resource.Dispose();
            }
            kept.Clear();
        }

        MimeEntity OpenHolder(HashSet<MimeEntity> seen)
        {
            foreach (MimeEntity holder in holders) {
                if (!seen.Add(holder)) continue;
                if (!holder.handle.IsClosed) return holder;
                MimeEntity above = holder.OpenHolder(seen);
                if (above != null) return above;
            }
            return null;
        }
    }
}
