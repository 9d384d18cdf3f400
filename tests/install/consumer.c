/* A client of an installed copy of the library: decodes a two-part message,
 * reads its parts, and encodes a message of its own. Exit code 0 when all
 * of it works. */
#include <stdio.h>
#include <string.h>

#include <qvmime/qvmime.h>

/* The message has two parts, the second in base64, so reading it takes both the split at the
   boundary and a transfer decoding: "c2Vjb25kIHBhcnQ=" stands for the 11 characters "second part". */
static const char kMessage[] =
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "Subject: installed\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "first part\r\n"
    "--b1\r\n"
    "Content-Type: application/octet-stream\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "c2Vjb25kIHBhcnQ=\r\n"
    "--b1--\r\n";

/* Returns 1 so that main can report and leave in one statement. When a comparison fails rather
   than a call, the code printed is just the last-error value of that moment. */
static int Fail(const char* what) {
    fprintf(stderr, "%s failed: 0x%08X\n", what, QVMIMEGetLastError());
    return 1;
}

int main(void) {
    QVMIME_HANDLE message = QVMIMECreate();
    QVMIME_HANDLE part;
    QVMIME_HANDLE built;
    QVMIME_U32 count = 0;
    QVMIME_U32 length;
    char subject[64];
    char body[64];
    char encoded[4096];

    if (message == 0) return Fail("QVMIMECreate");
    if (!QVMIMEDecodeMessageToBuffer(message)) return Fail("QVMIMEDecodeMessageToBuffer");
    /* sizeof also counts the literal's terminating NUL, which is not part of the message, hence
       the minus one. */
    if (!QVMIMEDecodeMessageFromBuffer(message, kMessage, (QVMIME_U32)(sizeof kMessage - 1)))
        return Fail("QVMIMEDecodeMessageFromBuffer");
    if (!QVMIMEGetPartCount(message, &count) || count != 2) return Fail("QVMIMEGetPartCount");
    /* The length goes in as the buffer's capacity and comes out as the size used, so it is set
       anew before each call. */
    length = sizeof subject;
    if (!QVMIMEGetContentHeaderValueEx(message, "subject", subject, &length) || strcmp(subject, "installed") != 0)
        return Fail("QVMIMEGetContentHeaderValueEx");
    part = QVMIMEGetPartEx(message, 1);
    if (part == 0) return Fail("QVMIMEGetPartEx");
    /* One byte is held back for the terminator: at most 63 bytes arrive, so body[length] is at
       worst body[63]. */
    length = sizeof body - 1;
    if (!QVMIMEGetPartToBuffer(part, body, &length)) return Fail("QVMIMEGetPartToBuffer");
    body[length] = '\0';
    if (strcmp(body, "second part") != 0) return Fail("decoded body");
    QVMIMERelease(part);
    QVMIMERelease(message);

    built = QVMIMECreate();
    if (built == 0) return Fail("QVMIMECreate");
    if (!QVMIMESetContentHeader(built, "Subject", "made by a client")) return Fail("QVMIMESetContentHeader");
    if (!QVMIMEAddPartFromBuffer(built, "hello", 5)) return Fail("QVMIMEAddPartFromBuffer");
    length = sizeof encoded - 1;
    if (!QVMIMEEncodeMessageToBuffer(built, encoded, &length)) return Fail("QVMIMEEncodeMessageToBuffer");
    encoded[length] = '\0';
    /* Only these two pieces are looked for, so other headers the encoder adds do not matter. */
    if (strstr(encoded, "Subject: made by a client") == 0 || strstr(encoded, "hello") == 0)
        return Fail("encoded message");
    QVMIMERelease(built);
    printf("decoded and encoded through the installed library\n");
    return 0;
}
