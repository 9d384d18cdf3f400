/*
 * qvmime's side of the comparison, through the public interface only.
 *
 *     qvmime_compare decode FILE            decode every leaf into memory and copy
 *                                           each body out
 *     qvmime_compare decode-files FILE DIR  decode every leaf into files in DIR
 *     qvmime_compare decode-many DATA IDX   decode each message of a container from
 *                                           memory and copy every body out
 *     qvmime_compare encode PAYLOAD         four buffers, base64, into memory, and
 *                                           the message copied out
 *     qvmime_compare copy FILE              the memory copy that is the limit
 *
 * The same three with "-internal" (decode-internal, decode-many-internal,
 * encode-internal) do only the library's part of the work: each body and
 * the message are only measured (a size query), never copied out.
 *
 * The caller's forms do what a program must do to have the bytes in hand:
 * the body of a leaf is asked for its size, copied into memory of the
 * caller's and kept until the count is printed; the encoded message is
 * asked for its size and then copied out by the second call.
 *
 * Prints one result line (compare_common.h).
 */
#include <sys/stat.h>

#include "compare_common.h"
#include "qvmime/qvmime.h"

enum { kEncodeBuffers = 4 };

/* The bodies copied out, kept until the count is printed. */
typedef struct Bodies {
    unsigned char** items;
    size_t count;
    size_t room;
} Bodies;

static void keep_body(Bodies* bodies, unsigned char* body) {
    if (bodies->count == bodies->room) {
        bodies->room = bodies->room != 0 ? 2 * bodies->room : 16;
        bodies->items = (unsigned char**)realloc(bodies->items, bodies->room * sizeof(unsigned char*));
        if (bodies->items == NULL) compare_fail("qvmime_compare", "out of memory");
    }
    bodies->items[bodies->count++] = body;
}

static void free_bodies(Bodies* bodies) {
    size_t index;
    for (index = 0; index < bodies->count; ++index) free(bodies->items[index]);
    free(bodies->items);
    bodies->items = NULL;
    bodies->count = bodies->room = 0;
}

static void fail_code(const char* what) {
    fprintf(stderr, "qvmime_compare: %s failed: 0x%08X\n", what, QVMIMEGetLastError());
    exit(2);
}

/* Adds the decoded size of every leaf below (or at) entity; when checking,
 * also the normalised size (compare_common.h) to *normalised. With bodies,
 * every body is copied out into it; without, a memory body is only measured. */
static unsigned long long leaf_bytes(QVMIME_HANDLE entity, int files, Bodies* bodies,
                                     unsigned long long* normalised) {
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
            if (bodies != NULL) {
                unsigned char* copy = (unsigned char*)malloc(size + 1);
                if (copy == NULL || !QVMIMEGetPartToBuffer(entity, copy, &length) || length != size) {
                    fail_code("copying a body out");
                }
                keep_body(bodies, copy);
                if (compare_checking()) *normalised += size - compare_crlf_pairs(copy, size);
            } else if (compare_checking()) {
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
        total += leaf_bytes(part, files, bodies, normalised);
        QVMIMERelease(part);
        part = QVMIMEGetPartEx(entity, ++index);
    }
    return total;
}

/* Decodes the file at path, as GMime's side reads it too: into files in
 * folder, or into memory. The caller's form copies every body out; the
 * internal one only measures the bodies. */
static int decode(const char* path, const char* folder, int caller) {
    double start = compare_now();
    QVMIME_HANDLE message = QVMIMECreate();
    unsigned long long total, normalised = 0;
    Bodies bodies = {NULL, 0, 0};
    if (message == NULL) fail_code("QVMIMECreate");
    if (folder != NULL ? !QVMIMEDecodeMessageToFile(message, folder) : !QVMIMEDecodeMessageToBuffer(message)) {
        fail_code("QVMIMEDecodeMessageTo...");
    }
    if (!QVMIMEDecodeMessageFromFile(message, path)) fail_code("QVMIMEDecodeMessageFromFile");
    total = leaf_bytes(message, folder != NULL, caller && folder == NULL ? &bodies : NULL, &normalised);
    compare_report(total, 1, compare_now() - start);
    compare_report_check(normalised);
    QVMIMERelease(message);
    free_bodies(&bodies);
    return 0;
}

static int decode_many(const char* dataPath, const char* indexPath, int caller) {
    CompareMessages messages = compare_read_messages(dataPath, indexPath);
    unsigned long long total = 0, normalised = 0;
    const unsigned char* text = messages.data;
    size_t number;
    double start = compare_now();
    for (number = 0; number < messages.count; ++number) {
        Bodies bodies = {NULL, 0, 0};
        QVMIME_HANDLE message = QVMIMECreate();
        if (message == NULL) fail_code("QVMIMECreate");
        if (!QVMIMEDecodeMessageToBuffer(message)) fail_code("QVMIMEDecodeMessageToBuffer");
        if (!QVMIMEDecodeMessageFromBuffer(message, text, (QVMIME_U32)messages.lengths[number])) {
            fail_code("QVMIMEDecodeMessageFromBuffer");
        }
        total += leaf_bytes(message, 0, caller ? &bodies : NULL, &normalised);
        QVMIMERelease(message);
        free_bodies(&bodies);
        text += messages.lengths[number];
    }
    compare_report(total, messages.count, compare_now() - start);
    compare_report_check(normalised);
    free(messages.data);
    free(messages.lengths);
    return 0;
}

/* Encodes the four buffers as a multipart into memory. The caller's form
 * copies the message out with the second call; the internal one only asks
 * its size. */
static int encode(const char* payloadPath, int caller) {
    size_t size = 0, each;
    unsigned char* payload = compare_read_file(payloadPath, &size);
    QVMIME_U32 length = 0;
    unsigned char* text = NULL;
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
    if (caller) {
        QVMIME_U32 copied = length;
        text = (unsigned char*)malloc((size_t)length + 1);
        if (text == NULL || !QVMIMEEncodeMessageToBuffer(message, text, &copied) || copied != length) {
            fail_code("copying the message out");
        }
    }
    compare_report(length, 1, compare_now() - start);
    QVMIMERelease(message);
    free(text);
    free(payload);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "decode") == 0) return decode(argv[2], NULL, 1);
    if (argc == 3 && strcmp(argv[1], "decode-internal") == 0) return decode(argv[2], NULL, 0);
    if (argc == 4 && strcmp(argv[1], "decode-files") == 0) return decode(argv[2], argv[3], 0);
    if (argc == 4 && strcmp(argv[1], "decode-many") == 0) return decode_many(argv[2], argv[3], 1);
    if (argc == 4 && strcmp(argv[1], "decode-many-internal") == 0) return decode_many(argv[2], argv[3], 0);
    if (argc == 3 && strcmp(argv[1], "encode") == 0) return encode(argv[2], 1);
    if (argc == 3 && strcmp(argv[1], "encode-internal") == 0) return encode(argv[2], 0);
    if (argc == 3 && strcmp(argv[1], "copy") == 0) return compare_memory_copy(argv[2]);
    fprintf(stderr, "usage: qvmime_compare decode[-internal] FILE | decode-files FILE DIR |"
                    " decode-many[-internal] DATA IDX | encode[-internal] PAYLOAD | copy FILE\n");
    return 1;
}
