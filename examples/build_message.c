/*
 * build_message: builds a message with a text and an attachment and encodes
 * it to standard output.
 *
 *     build_message ATTACHMENT > message.eml
 *
 * The text is a buffer; the attachment's bytes are pushed through a stream
 * while the message is written, so the file is never held in memory whole.
 */
#include <stdio.h>
#include <string.h>

#include "qvmime/qvmime.h"

static const char kText[] = "Hello,\r\n\r\nthe file is attached.\r\n";

/* Receives the encoded message in pieces. */
static QVMIME_U32 QVMIME_CALL write_out(void* context, QVMIME_HANDLE entity, const QVMIME_BYTE* data,
                                        QVMIME_U32 length, QVMIME_U32 end) {
    (void)entity;
    (void)end;
    return fwrite(data, 1, length, (FILE*)context) == length ? 0u : 29u; /* 29: write fault */
}

static int fail(const char* what) {
    fprintf(stderr, "build_message: %s failed: 0x%08X\n", what, QVMIMEGetLastError());
    return 2;
}

int main(int argc, char** argv) {
    QVMIME_HANDLE message, text, attachment;
    QVMIME_STREAM stream;
    MIMEEncodeCallbacks callbacks;
    FILE* file;
    QVMIME_BYTE piece[4096];
    size_t count;
    QVMIME_U32 code;

    if (argc != 2) {
        fprintf(stderr, "usage: build_message ATTACHMENT\n");
        return 1;
    }
    file = fopen(argv[1], "rb");
    if (file == NULL) {
        fprintf(stderr, "build_message: cannot open '%s'\n", argv[1]);
        return 2;
    }

    /* The message and its header fields. */
    message = QVMIMECreate();
    if (message == NULL) return fail("QVMIMECreate");
    QVMIMESetContentHeader(message, "MIME-Version", "1.0");
    QVMIMESetContentHeader(message, "Subject", "A file for you");
    QVMIMESetContentHeader(message, "Content-Type", "multipart/mixed");

    /* The text: a buffer that must stay valid until the message is encoded. */
    text = QVMIMECreate();
    QVMIMESetContentHeader(text, "Content-Type", "text/plain");
    QVMIMESetContentHeaderParam(text, "Content-Type", "charset", "us-ascii");
    QVMIMESetContentHeader(text, "Content-Transfer-Encoding", "quoted-printable");
    if (!QVMIMEAddPartFromBuffer(text, kText, (QVMIME_U32)strlen(kText))) return fail("QVMIMEAddPartFromBuffer");
    if (!QVMIMEAddPart(message, text)) return fail("QVMIMEAddPart");
    QVMIMERelease(text); /* the message holds a reference of its own */

    /* The attachment: its body comes through a push stream. */
    attachment = QVMIMECreate();
    QVMIMESetContentHeader(attachment, "Content-Type", "application/octet-stream");
    QVMIMESetContentHeader(attachment, "Content-Transfer-Encoding", "base64");
    QVMIMESetContentHeader(attachment, "Content-Disposition", "attachment");
    QVMIMESetContentHeaderParam(attachment, "Content-Disposition", "filename", "attachment.bin");
    stream = QVMIMEAddPartFromStream(attachment);
    if (stream == NULL) return fail("QVMIMEAddPartFromStream");
    if (!QVMIMEAddPart(message, attachment)) return fail("QVMIMEAddPart");
    QVMIMERelease(attachment);

    /* Encoding stops at the stream-fed part: result 0 with MIMELIB_S_PENDING. */
    callbacks.reserved = NULL;
    callbacks.write = write_out;
    callbacks.context = stdout;
    if (!QVMIMEEncodeMessageToStream(message, &callbacks) && QVMIMEGetLastError() != MIMELIB_S_PENDING) {
        return fail("QVMIMEEncodeMessageToStream");
    }
    /* Push the file; the push with the end flag completes the message. */
    code = 0;
    while (code == 0 && (count = fread(piece, 1, sizeof piece, file)) > 0) {
        code = QVMIMEWriteStream(stream, piece, (QVMIME_U32)count, 0);
    }
    if (code == 0) code = QVMIMEWriteStream(stream, NULL, 0, 1);
    fclose(file);
    QVMIMEReleaseStream(stream);
    QVMIMERelease(message);
    if (code != 0) {
        fprintf(stderr, "build_message: pushing the attachment failed: 0x%08X\n", code);
        return 2;
    }
    return fflush(stdout) == 0 ? 0 : 2;
}
