using System;
using System.Collections.Generic;

namespace Qvmime
{
    // A failed call of the library: its code (the last-error value, or the
    // code QVMIMEWriteStream returned) and that code in words.
    public class MimeException : Exception
    {
        public const uint FileNotFound = 2;
        public const uint InvalidHandle = 6;
        public const uint NotEnoughMemory = 8;
        public const uint OutOfMemory = 14;
        public const uint InvalidParameter = 87;
        public const uint OpenFailed = 110;
        public const uint MoreData = 234;
        public const uint NoMemory = 0xC0EA0001;
        public const uint SetHeaderFailed = 0xC0EA0029;
        public const uint NoHeader = 0xC0EA0036;
        public const uint NoParam = 0xC0EA0042;
        public const uint SetParamFailed = 0xC0EA0043;
        public const uint WriteHeadersFailed = 0xC0EA0044;
        public const uint NoBoundary = 0xC0EA0045;
        public const uint NoContentType = 0xC0EA0046;
        public const uint Pending = 0x40EA0047;
        public const uint CallbackRefused = 0xC0EA0048;
        public const uint NoCharset = 0xC0EA0049;
        public const uint NoPart = 0xC0EA004A;
        public const uint AddPartFailed = 0xC0EA004B;
        public const uint NotMultipart = 0xC0EA004C;
        public const uint PartIsStream = 0xC0EA004D;
        public const uint PartIsBuffer = 0xC0EA004E;
        public const uint PartIsFile = 0xC0EA004F;
        public const uint PartIsMultipart = 0xC0EA0050;
        public const uint NoContent = 0xC0EA0051;

        static readonly Dictionary<uint, string> Texts = new Dictionary<uint, string> {
            {FileNotFound, "file not found"}, {3, "path not found"}, {4, "too many open files"},
            {5, "access denied"}, {InvalidHandle, "invalid handle"}, {NotEnoughMemory, "not enough memory"},
            {OutOfMemory, "out of memory"}, {19, "medium is write-protected"}, {31, "device failure"},
            {32, "file in use"}, {80, "file exists"}, {InvalidParameter, "invalid parameter"},
            {OpenFailed, "cannot open the file"}, {112, "disk full"}, {120, "not implemented"},
            {123, "invalid name"}, {183, "file exists"}, {206, "name too long"}, {MoreData, "more data"},
            {NoMemory, "cannot make a handle"}, {SetHeaderFailed, "cannot set a header field"},
            {NoHeader, "no such header field"}, {NoParam, "no such parameter"},
            {SetParamFailed, "cannot set a parameter"}, {WriteHeadersFailed, "cannot write a header block"},
            {NoBoundary, "multipart content type without boundary"},
            {NoContentType, "multipart entity without content type"}, {Pending, "waiting for part data"},
            {CallbackRefused, "refused by a callback"}, {NoCharset, "no character set for the code page"},
            {NoPart, "no such part"}, {AddPartFailed, "cannot add a part"}, {NotMultipart, "not multipart"},
            {PartIsStream, "content is a stream"}, {PartIsBuffer, "content is in memory"},
            {PartIsFile, "content is in a file"}, {PartIsMultipart, "entity is multipart"},
            {NoContent, "no content"},
        };

        public uint Code { get; private set; }
        public string CodeText { get; private set; }

        public MimeException(string operation, uint code)
            : base(string.Format("{0}: {1} ({2})", operation, TextOf(code), CodeNumber(code)))
        {
            Code = code;
            CodeText = TextOf(code);
        }

        public MimeException(string operation, uint code, Exception inner)
            : base(string.Format("{0}: {1} ({2})", operation, TextOf(code), CodeNumber(code)), inner)
        {
            Code = code;
            CodeText = TextOf(code);
        }

        // Codes of the companion library.
        public const uint NoFileName = 0xC0EB0001;
        public const uint UnknownCharset = 0xC0EB0002;
        public const uint NotRepresentable = 0xC0EB0003;
        public const uint InvalidText = 0xC0EB0004;
        public const uint NoSafeName = 0xC0EB0005;
        public const uint NotText = 0xC0EB0006;

        // Whether the companion library is there to give texts (null: not
        // asked yet).
        static bool? utilTexts;

        // The code in words: the companion library's text when it is
        // installed, else the table above; "error N" for a code neither
        // names (a system code, or a callback's own).
        public static string TextOf(uint code)
        {
            if (utilTexts != false) {
                try {
                    // Called directly: a failure here must not make another exception.
                    uint length = 0;
                    if (UtilNativeMethods.QVMIMEUtilGetErrorText(code, null, ref length) && length > 1) {
                        var buffer = new byte[length];
                        if (UtilNativeMethods.QVMIMEUtilGetErrorText(code, buffer, ref length)) {
                            utilTexts = true;
                            return Utf8.Decode(buffer);
                        }
                    }
                } catch (DllNotFoundException) {
                    utilTexts = false;
                } catch (EntryPointNotFoundException) {
                    utilTexts = false;
                }
            }
            string text;
            return Texts.TryGetValue(code, out text) ? text : "error " + CodeNumber(code);
        }

        static string CodeNumber(uint code)
        {
            return code <= 0xFFFF ? code.ToString() : "0x" + code.ToString("X8");
        }

        // The exception for the last-error value of the failed call just made.
        internal static MimeException FromLastError(string operation)
        {
            return new MimeException(operation, NativeMethods.LastError());
        }
    }
}
