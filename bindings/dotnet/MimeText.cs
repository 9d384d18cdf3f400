using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Qvmime
{
    // The library's out texts: a buffer and a length that counts the
    // terminating NUL, asked for first with null buffers.
    public static class MimeText
    {
        // One call that fills several out texts at once.
        public delegate bool Call(byte[][] buffers, uint[] lengths);

        // Asks for the sizes, then copies the texts; throws on failure.
        public static string[] Read(string operation, int count, Call call)
        {
            return Read(operation, count, call, Decode);
        }

        // The same for texts in another encoding (Utf8.Decode for the
        // companion library's).
        public static string[] Read(string operation, int count, Call call, Func<byte[], string> decode)
        {
            var buffers = new byte[count][];
            var lengths = new uint[count];
            if (!call(buffers, lengths)) throw MimeException.FromLastError(operation);
            for (int i = 0; i < count; ++i) buffers[i] = lengths[i] == 0 ? null : new byte[lengths[i]];
            if (!call(buffers, lengths)) throw MimeException.FromLastError(operation);
            var texts = new string[count];
            for (int i = 0; i < count; ++i) texts[i] = decode(buffers[i]);
            return texts;
        }

        public static string Read(string operation, Call call)
        {
            return Read(operation, 1, call)[0];
        }

        // The 8-bit text of a buffer up to its NUL: the ANSI code page on
        // Windows, UTF-8 elsewhere (what PtrToStringAnsi reads on each).
        public static string Decode(byte[] buffer)
        {
            if (buffer == null) return "";
            int length = Array.IndexOf(buffer, (byte)0);
            if (length < 0) length = buffer.Length;
            if (length == 0) return "";
            GCHandle pinned = GCHandle.Alloc(buffer, GCHandleType.Pinned);
            try {
                return Marshal.PtrToStringAnsi(pinned.AddrOfPinnedObject(), length);
            } finally {
                pinned.Free();
            }
        }

        // Decodes the RFC 2047 encoded words of a header text (the rest of the
        // text is kept).
        public static string DecodeWords(string text)
        {
            if (text == null) throw new ArgumentNullException("text");
            if (text.Length == 0) return text;
            uint length = 0;
            if (!NativeMethods.QVMIMEDecodeEncodedWords(text, (char[])null, ref length))
                throw MimeException.FromLastError("QVMIMEDecodeEncodedWords");
            var output = new char[length];
            if (!NativeMethods.QVMIMEDecodeEncodedWords(text, output, ref length))
                throw MimeException.FromLastError("QVMIMEDecodeEncodedWords");
            return new string(output, 0, (int)length - 1);
        }
    }
}
