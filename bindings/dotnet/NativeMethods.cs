// P/Invoke declarations of every export of qvmime64 (qvmime64.dll on
// Windows, libqvmime64.so elsewhere), one to one with include/qvmime/qvmime.h.
//
// Marshalling, as the library expects it:
// - 8-bit texts in are strings marshalled as LPStr: the ANSI code page on
//   Windows, UTF-8 elsewhere, which is what the library reads on each. Best-fit
//   mapping is off and an unmappable character throws, so that a character the
//   code page lacks never turns silently into another one (a path included).
// - Out texts are a byte buffer and a length in bytes that counts the
//   terminating NUL; MimeText turns them into strings. The 16-bit result of
//   QVMIMEDecodeEncodedWords is UTF-16 on every platform: a char[] or a
//   StringBuilder, with the length in characters.
// - QVMIME_BOOL is a 4-byte BOOL (UnmanagedType.Bool).
// - Handles are IntPtr here; MimeEntity owns them through SafeHandles.
// - The last-error value: on Windows the library sets the system's own
//   (SetLastError = true, read with Marshal.GetLastWin32Error); elsewhere it
//   keeps its own, read with the exported QVMIMEGetLastError. LastError()
//   reads the right one: call it right after the failing call.
// - Callbacks: the library copies the callback structures, not the code they
//   point to. A delegate handed to it must stay alive (held in a field) for as
//   long as the library may call it: for QVMIMEDecodeMessageToStream, until
//   the last decode call of that entity has returned.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Qvmime
{
    [UnmanagedFunctionPointer(CallingConvention.Winapi)]
    public delegate uint WriteCallback(IntPtr context, IntPtr entity, IntPtr data, uint length, uint end);

    [UnmanagedFunctionPointer(CallingConvention.Winapi)]
    public delegate uint EntityCallback(IntPtr context, IntPtr entity);

    [UnmanagedFunctionPointer(CallingConvention.Winapi)]
    public delegate uint OpenPartCallback(IntPtr context, IntPtr entity, out IntPtr partContext);

    [StructLayout(LayoutKind.Sequential)]
    public struct EncodeCallbacks
    {
        public IntPtr Reserved;
        public WriteCallback Write;
        public IntPtr Context;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct DecodeCallbacks
    {
        public IntPtr Reserved;
        public EntityCallback OnEntity;      // may be null: every entity accepted
        public OpenPartCallback OnOpenPart;  // may be null: bodies are not delivered
        public WriteCallback OnWrite;
        public IntPtr Context;
    }

    public static class NativeMethods
    {
        public const string Library = "qvmime64";

        public const uint EncodingB = 0;
        public const uint EncodingQ = 1;
        public const uint DecodeKeepRaw = 1000;
        public const uint DecodeRawText = 1001;
        public const int MaxPath = 260;

        const CallingConvention Convention = CallingConvention.Winapi;

        public static readonly bool IsWindows = Environment.OSVersion.Platform == PlatformID.Win32NT;

        // The calling thread's last-error value as the last failing export left it.
        public static uint LastError()
        {
            return IsWindows ? unchecked((uint)Marshal.GetLastWin32Error()) : QVMIMEGetLastError();
        }

        // Not exported on Windows, where the system keeps the value.
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern uint QVMIMEGetLastError();

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern void QVMIMESetLastError(uint code);

        // ---- Handles, custom data, decode parameters

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        public static extern IntPtr QVMIMECreate();

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        public static extern void QVMIMERelease(IntPtr entity);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetCustomData(IntPtr entity, out uint value);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMESetCustomData(IntPtr entity, uint value);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMESetDecodeParam(IntPtr entity, uint parameter);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetDecodeParam(IntPtr entity, uint parameter, IntPtr reserved,
                                                       [Out] byte[] buffer, ref uint length);

        // ---- Headers and parameters

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetContentHeaderCount(IntPtr entity, out uint count);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetContentHeader(IntPtr entity, uint index, [Out] byte[] name,
                                                         ref uint nameLength, [Out] byte[] value,
                                                         ref uint valueLength);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetContentHeaderValue(IntPtr entity, uint index, [Out] byte[] name,
                                                              ref uint nameLength, [Out] byte[] value,
                                                              ref uint valueLength);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetContentHeaderValueEx(IntPtr entity, [MarshalAs(UnmanagedType.LPStr)] string name,
                                                                [Out] byte[] value, ref uint valueLength);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMESetContentHeader(IntPtr entity, [MarshalAs(UnmanagedType.LPStr)] string name,
                                                         [MarshalAs(UnmanagedType.LPStr)] string value);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetContentHeaderParamCount(IntPtr entity, uint index, out uint count);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetContentHeaderParamCountByName(IntPtr entity,
                                                                         [MarshalAs(UnmanagedType.LPStr)] string name,
                                                                         out uint count);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetContentHeaderParamEx(IntPtr entity, uint fieldIndex, uint paramIndex,
                                                                [Out] byte[] name, ref uint nameLength,
                                                                [Out] byte[] value, ref uint valueLength,
                                                                [Out] byte[] charset, ref uint charsetLength,
                                                                [Out] byte[] language, ref uint languageLength);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetContentHeaderParam(IntPtr entity, uint fieldIndex, uint paramIndex,
                                                              [Out] byte[] name, ref uint nameLength,
                                                              [Out] byte[] value, ref uint valueLength);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetContentHeaderParamValueEx(IntPtr entity,
                                                                     [MarshalAs(UnmanagedType.LPStr)] string field,
                                                                     [MarshalAs(UnmanagedType.LPStr)] string parameter,
                                                                     [Out] byte[] value, ref uint valueLength,
                                                                     [Out] byte[] charset, ref uint charsetLength,
                                                                     [Out] byte[] language, ref uint languageLength);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetContentHeaderParamValue(IntPtr entity,
                                                                   [MarshalAs(UnmanagedType.LPStr)] string field,
                                                                   [MarshalAs(UnmanagedType.LPStr)] string parameter,
                                                                   [Out] byte[] value, ref uint valueLength);

        // A null charset or language keeps the one the parameter had.
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMESetContentHeaderParamEx(IntPtr entity, [MarshalAs(UnmanagedType.LPStr)] string field,
                                                                [MarshalAs(UnmanagedType.LPStr)] string parameter,
                                                                [MarshalAs(UnmanagedType.LPStr)] string value,
                                                                [MarshalAs(UnmanagedType.LPStr)] string charset,
                                                                [MarshalAs(UnmanagedType.LPStr)] string language);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMESetContentHeaderParam(IntPtr entity, [MarshalAs(UnmanagedType.LPStr)] string field,
                                                              [MarshalAs(UnmanagedType.LPStr)] string parameter,
                                                              [MarshalAs(UnmanagedType.LPStr)] string value);

        // ---- Parts

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetPartCount(IntPtr entity, out uint count);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEAddPartFromFile(IntPtr entity, [MarshalAs(UnmanagedType.LPStr)] string path);

        // data must stay valid and unchanged until the message is encoded:
        // memory of the caller's own (Marshal.AllocHGlobal), not a managed array.
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEAddPartFromBuffer(IntPtr entity, IntPtr data, uint length);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        public static extern IntPtr QVMIMEAddPartFromStream(IntPtr entity);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEAddPart(IntPtr entity, IntPtr part);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        public static extern IntPtr QVMIMEGetPartEx(IntPtr entity, uint index);

        // path: a buffer of MaxPath bytes.
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetPartToFile(IntPtr entity, [Out] byte[] path);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetPartToBuffer(IntPtr entity, [Out] byte[] buffer, ref uint length);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEGetPart(IntPtr entity, uint index, [Out] byte[] name, ref uint nameLength,
                                                out uint isMultipart, [Out] byte[] type, ref uint typeLength,
                                                [Out] byte[] subtype, ref uint subtypeLength);

        // ---- Messages and push streams

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEEncodeMessageToFile(IntPtr entity, [MarshalAs(UnmanagedType.LPStr)] string path);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEEncodeMessageToBuffer(IntPtr entity, [Out] byte[] buffer, ref uint length);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEEncodeMessageToStream(IntPtr entity, ref EncodeCallbacks callbacks);

        // A null folder: a temporary folder that goes with the entity.
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEDecodeMessageToFile(IntPtr entity, [MarshalAs(UnmanagedType.LPStr)] string folder);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEDecodeMessageToBuffer(IntPtr entity);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEDecodeMessageToStream(IntPtr entity, ref DecodeCallbacks callbacks);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEDecodeMessageFromFile(IntPtr entity, [MarshalAs(UnmanagedType.LPStr)] string path);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEDecodeMessageFromBuffer(IntPtr entity, byte[] data, uint length);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEDecodeMessage(IntPtr entity, [MarshalAs(UnmanagedType.LPStr)] string source,
                                                      [MarshalAs(UnmanagedType.LPStr)] string folder,
                                                      out uint partCount, out uint headerCount);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        public static extern IntPtr QVMIMEDecodeMessageFromStream(IntPtr entity);

        // Returns its code directly; the last-error value is not set.
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern uint QVMIMEWriteStream(IntPtr stream, byte[] data, uint length, uint end);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        public static extern void QVMIMEReleaseStream(IntPtr stream);

        // ---- Content type, encoding choice, header check

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEDetermineContentType([MarshalAs(UnmanagedType.LPStr)] string fileName,
                                                             [Out] byte[] buffer, ref uint length);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEDetermineBestEncoding([MarshalAs(UnmanagedType.LPStr)] string fileName,
                                                              IntPtr reserved, [Out] byte[] buffer, ref uint length);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEIsValidMIME(byte[] data, uint length, out uint decided);

        // ---- Character sets and encoded words

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEConvertCharsetToString(uint codePage, [Out] byte[] buffer, ref uint length);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEEncodeEncodedWord([MarshalAs(UnmanagedType.LPStr)] string text,
                                                          [MarshalAs(UnmanagedType.LPStr)] string charset,
                                                          uint encoding, [Out] byte[] output, ref uint length);

        // The result is UTF-16 (CharSet.Unicode: two bytes a char); length in
        // characters, counting the NUL. The text in stays 8-bit (LPStr).
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEDecodeEncodedWords([MarshalAs(UnmanagedType.LPStr)] string text,
                                                           [Out] char[] output, ref uint length);

        // The same with a StringBuilder: pass its Capacity as the length (the
        // marshaller gives the library Capacity + 1 characters).
        [DllImport(Library, EntryPoint = "QVMIMEDecodeEncodedWords", CallingConvention = Convention,
                   ExactSpelling = true, SetLastError = true, CharSet = CharSet.Unicode, BestFitMapping = false,
                   ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEDecodeEncodedWords([MarshalAs(UnmanagedType.LPStr)] string text,
                                                           [Out, MarshalAs(UnmanagedType.LPWStr)] StringBuilder output,
                                                           ref uint length);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEContainsEncodedWords([MarshalAs(UnmanagedType.LPStr)] string text);
    }
}
