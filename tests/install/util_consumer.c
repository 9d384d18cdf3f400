/* A client of an installed copy of the companion library: decodes a
 * header text and a file name, and sanitises the name. Exit code 0 when
 * all of it works. */
#include <stdio.h>
#include <string.h>

#include <qvmime/qvmime_util.h>

static const char kMessage[] =
    "Subject: =?utf-8?Q?Gr=C3=BC=C3=9Fe?=\r\n"
    "Content-Type: application/pdf\r\n"
    "Content-Disposition: attachment; filename*=utf-8''..%2F%C3%9Cbersicht.pdf\r\n"
    "\r\n"
    "x\r\n";

int main(void) {
    char text[64];
    char safe[64];
    QVMIME_U32 length = sizeof text;
    QVMIME_HANDLE message = QVMIMECreate();
    if (message == NULL || !QVMIMEDecodeMessageToBuffer(message) ||
        !QVMIMEDecodeMessageFromBuffer(message, kMessage, (QVMIME_U32)strlen(kMessage))) {
        return 1;
    }
    if (!QVMIMEUtilGetHeaderText(message, "Subject", text, &length) || strcmp(text, "Gr\xc3\xbc\xc3\x9f" "e") != 0) {
        return 2;
    }
    length = sizeof text;
    if (!QVMIMEUtilGetFileName(message, text, &length) || strcmp(text, "../\xc3\x9c" "bersicht.pdf") != 0) return 3;
    length = sizeof safe;
    if (!QVMIMEUtilSanitizeFileName(text, safe, &length) || strcmp(safe, "\xc3\x9c" "bersicht.pdf") != 0) return 4;
    QVMIMERelease(message);
    printf("companion library works\n");
    return 0;
}
