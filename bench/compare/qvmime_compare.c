/*
 * qvmime's side of the comparison, through the public interface only.
 *
 *     qvmime_compare decode FILE            decode every leaf into memory
 *     qvmime_compare decode-files FILE DIR  decode every leaf into files in DIR
 *     qvmime_compare decode-many DATA IDX   the same for each message of a container
 *     qvmime_compare encode PAYLOAD         four buffers, base64, into memory
 *     qvmime_compare copy FILE              the memory copy that is the limit
 *
 * Prints one result line (compare_common.h).
 */
#include <sys/stat.h>

#include "compare_common.h"
#include "qvmime/qvmime.h"

enum { kEncodeBuffers = 4 };

static void fail_code(const char* what) {
    fprintf(stderr, "qvmime_compare: %s failed: 0x%08X\n", what, QVMIMEGetLastError());
    exit(2);
}

/* Adds the decoded size of every leaf below (or at) entity; when checking,
 * also the normalised size (compare_common.h) to *normalised. */
static unsigned long long leaf_bytes(QVMIME_HANDLE entity, int files, unsigned long long* normalised) {
    unsigned long long total = 0;
    QVMIME_U32 index = 0;
    QVMIME_HANDLE part = QVMIMEGetPartEx(entity, 0);
    if (part == NULL) {
        unsigned char* body = NULL;
        size_t size = 0;
        if (files) {
            char path[260];
            struct stat info;
            if (!QVMIMEGetPartToFile(entity, path)) fail_code("QVMIMEGetPartToFile");
            if (stat(path, &info) != 0) compare_fail("cannot stat", path);
            size = (size_t)info.st_size;
            if (compare_checking()) body = compare_read_file(path, &size);
        } else {
            QVMIME_U32 length = 0;
            if (!QVMIMEGetPartToBuffer(entity, NULL, &length)) fail_code("QVMIMEGetPartToBuffer");
            size = length;
            if (compare_checking()) {
                body = (unsigned char*)malloc(size + 1);
                if (body == NULL || !QVMIMEGetPartToBuffer(entity, body, &length)) fail_code("reading back");
            }
        }
        if (body != NULL) {
            *normalised += size - compare_crlf_pairs(body, size);
            free(body);
        }
        return size;
    }
    while (part != NULL) {
        total += leaf_bytes(part, files, normalised);
        QVMIMERelease(part);
        part = QVMIMEGetPartEx(entity, ++index);
    }
    return total;
}

static int decode(const char* path, const char* folder) {
    double start = compare_now();
    QVMIME_HANDLE message = QVMIMECreate();
    unsigned long long total, normalised = 0;
    if (message == NULL) fail_code("QVMIMECreate");
    if (folder != NULL ? !QVMIMEDecodeMessageToFile(message, folder) : !QVMIMEDecodeMessageToBuffer(message)) {
        fail_code("QVMIMEDecodeMessageTo...");
    }
    if (!QVMIMEDecodeMessageFromFile(message, path)) fail_code("QVMIMEDecodeMessageFromFile");
    total = leaf_bytes(message, folder != NULL, &normalised);
    compare_report(total, 1, compare_now() - start);
    compare_report_check(normalised);
    QVMIMERelease(message);
    return 0;
}

static int decode_many(const char* dataPath, const char* indexPath) {
    CompareMessages messages = compare_read_messages(dataPath, indexPath);
    unsigned long long total = 0, normalised = 0;
    const unsigned char* text = messages.data;
    size_t number;
    double start = compare_now();
    for (number = 0; number < messages.count; ++number) {
        QVMIME_HANDLE message = QVMIMECreate();
        if (message == NULL) fail_code("QVMIMECreate");
        if (!QVMIMEDecodeMessageToBuffer(message)) fail_code("QVMIMEDecodeMessageToBuffer");
        if (!QVMIMEDecodeMessageFromBuffer(message, text, (QVMIME_U32)messages.lengths[number])) {
            fail_code("QVMIMEDecodeMessageFromBuffer");
        }
        total += leaf_bytes(message, 0, &normalised);
        QVMIMERelease(message);
        text += messages.lengths[number];
    }
    compare_report(total, messages.count, compare_now() - start);
    compare_report_check(normalised);
    return 0;
}

static int encode(const char* payloadPath) {
    size_t size = 0, each;
    unsigned char* payload = compare_read_file(payloadPath, &size);
    QVMIME_U32 length = 0;
    int index;
    double start = compare_now();
    QVMIME_HANDLE message = QVMIMECreate();
    if (message == NULL) fail_code("QVMIMECreate");
    each = size / kEncodeBuffers;
    QVMIMESetContentHeader(message, "MIME-Version", "1.0");
    QVMIMESetContentHeader(message, "Content-Type", "multipart/mixed");
    for (index = 0; index < kEncodeBuffers; ++index) {
        QVMIME_HANDLE part = QVMIMECreate();
        if (part == NULL) fail_code("QVMIMECreate");
        QVMIMESetContentHeader(part, "Content-Type", "application/octet-stream");
        QVMIMESetContentHeader(part, "Content-Transfer-Encoding", "base64");
        if (!QVMIMEAddPartFromBuffer(part, payload + (size_t)index * each, (QVMIME_U32)each)) {
            fail_code("QVMIMEAddPartFromBuffer");
        }
        if (!QVMIMEAddPart(message, part)) fail_code("QVMIMEAddPart");
        QVMIMERelease(part);
    }
    /* The first call writes the message into the entity's memory sink. */
    if (!QVMIMEEncodeMessageToBuffer(message, NULL, &length)) fail_code("QVMIMEEncodeMessageToBuffer");
    compare_report(length, 1, compare_now() - start);
    QVMIMERelease(message);
    free(payload);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "decode") == 0) return decode(argv[2], NULL);
    if (argc == 4 && strcmp(argv[1], "decode-files") == 0) return decode(argv[2], argv[3]);
    if (argc == 4 && strcmp(argv[1], "decode-many") == 0) return decode_many(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "encode") == 0) return encode(argv[2]);
    if (argc == 3 && strcmp(argv[1], "copy") == 0) return compare_memory_copy(argv[2]);
    fprintf(stderr, "usage: qvmime_compare decode FILE | decode-files FILE DIR | decode-many DATA IDX |"
                    " encode PAYLOAD | copy FILE\n");
    return 1;
}
