/*
 * build_mail: builds a message with a UTF-8 subject, a text with an HTML
 * alternative and an attachment with a non-ASCII name, and writes it to a
 * file.
 *
 *     build_mail OUT [SUBJECT [ATTACHMENT-NAME]]
 *
 * SUBJECT and ATTACHMENT-NAME are UTF-8; "@FILE" reads one from a file
 * (command lines on Windows are not UTF-8).
 * The companion library encodes what the header cannot carry as it is
 * (RFC 2047 words for the subject and the display names, RFC 2231 for the
 * file name) and gives the texts canonical CR LF line ends.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qvmime/qvmime.h"
#include "qvmime/qvmime_util.h"

static const char kDefaultSubject[] = "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln \xe2\x80\x93 Bericht f\xc3\xbcr M\xc3\xa4rz";
static const char kDefaultName[] = "Bericht M\xc3\xa4rz 2026 \xe2\x80\x93 \xc3\x9c" "bersicht.pdf";
static const char kText[] = "Hallo Zo\xc3\xab,\n\nanbei der Bericht f\xc3\xbcr M\xc3\xa4rz.\n\nJ\xc3\xbcrgen\n";
static const char kHtml[] =
    "<html><body>\n<p>Hallo Zo\xc3\xab,</p>\n<p>anbei der <b>Bericht</b> f\xc3\xbcr M\xc3\xa4rz.</p>\n"
    "<p>J\xc3\xbcrgen</p>\n</body></html>\n";
static const char kPdf[] = "%PDF-1.4\n% a tiny stand-in for a report\n%%EOF\n";

static int fail(const char* what) {
    char text[128];
    QVMIME_U32 length = sizeof text;
    QVMIME_U32 code = QVMIMEGetLastError();
    if (!QVMIMEUtilGetErrorText(code, text, &length)) text[0] = '\0';
    fprintf(stderr, "build_mail: %s failed: %s (0x%08X)\n", what, text, code);
    return 2;
}

/* An argument, or with "@FILE" the UTF-8 text of the file; null when it
 * cannot be read. */
static const char* argument_text(const char* argument) {
    static char texts[2][1024];
    static int next = 0;
    char* text;
    FILE* file;
    size_t count;
    if (argument[0] != '@' || next > 1) return argument;
    text = texts[next++];
    file = fopen(argument + 1, "rb");
    if (file == NULL) return NULL;
    count = fread(text, 1, sizeof texts[0] - 1, file);
    fclose(file);
    text[count] = '\0';
    return text;
}

/* A text with CR LF line ends, in a buffer that lives as long as the
 * program (the library reads a buffer part when it encodes). */
static char* canonical(const char* text) {
    QVMIME_U32 length = 0;
    char* out;
    if (!QVMIMEUtilCanonicalizeText(text, (QVMIME_U32)strlen(text), NULL, &length)) return NULL;
    out = (char*)malloc(length);
    if (out == NULL || !QVMIMEUtilCanonicalizeText(text, (QVMIME_U32)strlen(text), out, &length)) return NULL;
    return out;
}

/* A leaf with a text body in UTF-8, quoted-printable. */
static QVMIME_HANDLE text_part(const char* type, const char* body) {
    QVMIME_HANDLE part = QVMIMECreate();
    if (part == NULL || body == NULL) return NULL;
    if (!QVMIMESetContentHeader(part, "Content-Type", type) ||
        !QVMIMESetContentHeaderParam(part, "Content-Type", "charset", "utf-8") ||
        !QVMIMESetContentHeader(part, "Content-Transfer-Encoding", "quoted-printable") ||
        !QVMIMEAddPartFromBuffer(part, body, (QVMIME_U32)strlen(body))) {
        QVMIMERelease(part);
        return NULL;
    }
    return part;
}

/* Adds part to parent and gives back the caller's reference. */
static int add(QVMIME_HANDLE parent, QVMIME_HANDLE part) {
    int done = part != NULL && QVMIMEAddPart(parent, part);
    if (part != NULL) QVMIMERelease(part);
    return done;
}

int main(int argc, char** argv) {
    const char* subject = argc > 2 ? argument_text(argv[2]) : kDefaultSubject;
    const char* name = argc > 3 ? argument_text(argv[3]) : kDefaultName;
    char* text = canonical(kText);
    char* html = canonical(kHtml);
    QVMIME_HANDLE message, alternative, attachment;

    if (argc < 2 || argc > 4 || subject == NULL || name == NULL) {
        fprintf(stderr, "usage: build_mail OUT [SUBJECT [ATTACHMENT-NAME]]\n");
        return 1;
    }
    message = QVMIMECreate();
    if (message == NULL) return fail("QVMIMECreate");
    if (!QVMIMESetContentHeader(message, "MIME-Version", "1.0") ||
        !QVMIMEUtilSetHeaderText(message, "From", "Dr. J\xc3\xbcrgen M\xc3\xbcller <juergen@example.org>") ||
        !QVMIMEUtilSetHeaderText(message, "To",
                                 "Zo\xc3\xab Ad\xc3\xa9la\xc3\xaf" "de <zoe@example.net>, "
                                 "\"M\xc3\xbcller, Anna\" <anna@example.net>") ||
        !QVMIMEUtilSetHeaderText(message, "Subject", subject) ||
        !QVMIMESetContentHeader(message, "Content-Type", "multipart/mixed")) {
        return fail("setting the header");
    }

    /* The text and its HTML alternative. */
    alternative = QVMIMECreate();
    if (alternative == NULL || !QVMIMESetContentHeader(alternative, "Content-Type", "multipart/alternative") ||
        !add(alternative, text_part("text/plain", text)) || !add(alternative, text_part("text/html", html)) ||
        !add(message, alternative)) {
        return fail("adding the text");
    }

    /* The attachment, with its name in every form readers look for. */
    attachment = QVMIMECreate();
    if (attachment == NULL || !QVMIMESetContentHeader(attachment, "Content-Type", "application/pdf") ||
        !QVMIMESetContentHeader(attachment, "Content-Transfer-Encoding", "base64") ||
        !QVMIMESetContentHeader(attachment, "Content-Disposition", "attachment") ||
        !QVMIMEUtilSetFileName(attachment, name) ||
        !QVMIMEAddPartFromBuffer(attachment, kPdf, (QVMIME_U32)strlen(kPdf)) || !add(message, attachment)) {
        return fail("adding the attachment");
    }

    if (!QVMIMEEncodeMessageToFile(message, argv[1])) return fail("QVMIMEEncodeMessageToFile");
    QVMIMERelease(message);
    free(text);
    free(html);
    return 0;
}
