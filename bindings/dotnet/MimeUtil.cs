namespace Qvmime
{
    // Texts and file names through the companion library (qvmimeutil64).
    public static class MimeUtil
    {
        // A file name from a message made safe as one new file in a folder
        // ("../../etc/passwd" becomes "passwd").
        public static string SanitizeFileName(string name)
        {
            return MimeText.Read("QVMIMEUtilSanitizeFileName", 1, (b, l) =>
                UtilNativeMethods.QVMIMEUtilSanitizeFileName(Utf8.Z(name), b[0], ref l[0]), Utf8.Decode)[0];
        }

        // A header text decoded: encoded words, folds, adjacent words joined.
        public static string DecodeHeaderText(string text)
        {
            return MimeText.Read("QVMIMEUtilDecodeHeaderText", 1, (b, l) =>
                UtilNativeMethods.QVMIMEUtilDecodeHeaderText(Utf8.Z(text), b[0], ref l[0]), Utf8.Decode)[0];
        }

        // A text as a header value, in encoded words of charset where needed.
        public static string EncodeHeaderText(string text, string charset = "utf-8", uint usedOnFirstLine = 0)
        {
            return MimeText.Read("QVMIMEUtilEncodeHeaderText", 1, (b, l) =>
                UtilNativeMethods.QVMIMEUtilEncodeHeaderText(Utf8.Z(text), Utf8.Z(charset),
                                                             UtilNativeMethods.EncodingShorter, 0, usedOnFirstLine,
                                                             b[0], ref l[0]), Utf8.Decode)[0];
        }
    }
}
