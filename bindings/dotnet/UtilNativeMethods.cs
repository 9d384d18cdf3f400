// P/Invoke declarations of every export of the companion library
// qvmimeutil64 (qvmimeutil64.dll beside qvmime64.dll, libqvmimeutil64.so),
// one to one with include/qvmime/qvmime_util.h.
//
// Its texts are UTF-8 in and out whatever the ANSI code page: texts in are
// NUL-terminated UTF-8 byte arrays (Utf8.Z), texts out byte buffers read
// with Utf8.Decode, lengths counting the NUL; the ...W forms and
// ConvertFromUtf16 take UTF-16 (char[], CharSet.Unicode). BOOL, handles and
// the last-error value as in NativeMethods (NativeMethods.LastError()).
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Qvmime
{
    public static class UtilNativeMethods
    {
        public const string Library = "qvmimeutil64";

        public const uint EncodingShorter = 2;
        public const uint WordsOnly = 1;
        public const uint MaxSafeNameBytes = 200;

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilGetFileName(IntPtr entity, [Out] byte[] name, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilGetFileNameW(IntPtr entity, [Out] char[] name, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilSanitizeFileName(byte[] name, [Out] byte[] safe, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilSanitizeFileNameW([MarshalAs(UnmanagedType.LPWStr)] string name, [Out] char[] safe,
            ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilSetFileName(IntPtr entity, byte[] name);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilDecodeHeaderText(byte[] text, [Out] byte[] output, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilDecodeHeaderTextW(byte[] text, [Out] char[] output, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilGetHeaderText(IntPtr entity, byte[] field, [Out] byte[] output, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilGetParameterText(IntPtr entity, byte[] field, byte[] parameter, [Out] byte[] output, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilEncodeHeaderText(byte[] text, byte[] charset, uint encoding, uint flags, uint usedOnFirstLine,
            [Out] byte[] output, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilSetHeaderText(IntPtr entity, byte[] field, byte[] text);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilConvertToUtf8(byte[] charset, byte[] data, uint dataLength, [Out] byte[] output, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilConvertToUtf16(byte[] charset, byte[] data, uint dataLength, [Out] char[] output, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilConvertFromUtf8(byte[] charset, byte[] text, [Out] byte[] output, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilConvertFromUtf16(byte[] charset, [MarshalAs(UnmanagedType.LPWStr)] string text, [Out] byte[] output,
            ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilGetTextBody(IntPtr entity, [Out] byte[] output, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilGetTextBodyW(IntPtr entity, [Out] char[] output, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilConvertTextToUtf8(byte[] charset, byte[] data, uint dataLength, [Out] byte[] output, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilCanonicalizeText(byte[] data, uint dataLength, [Out] byte[] output, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilIsMultipart(IntPtr entity, out uint isMultipart);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilGetMediaType(IntPtr entity, [Out] byte[] type, ref uint typeLength, [Out] byte[] subtype,
            ref uint subtypeLength);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilGetDisposition(IntPtr entity, [Out] byte[] output, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilGetContentId(IntPtr entity, [Out] byte[] output, ref uint length);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilGetDecodedSize(IntPtr entity, out uint size);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true, SetLastError = true,
                   CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.Bool)]
        public static extern bool QVMIMEUtilGetErrorText(uint code, [Out] byte[] output, ref uint length);
    }

    // NUL-terminated UTF-8 for the companion library's texts.
    public static class Utf8
    {
        public static byte[] Z(string text)
        {
            if (text == null) return null;
            var bytes = new byte[Encoding.UTF8.GetByteCount(text) + 1];
            Encoding.UTF8.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        // The UTF-8 text of a buffer up to its NUL.
        public static string Decode(byte[] buffer)
        {
            if (buffer == null) return "";
            int length = Array.IndexOf(buffer, (byte)0);
            return Encoding.UTF8.GetString(buffer, 0, length < 0 ? buffer.Length : length);
        }
    }
}
