/*
 * extract_attachments: saves every attachment of a message into a folder,
 * under the name its sender gave it, made safe for the file system.
 *
 *     extract_attachments MESSAGE... FOLDER
 *
 * A part is an attachment when it gives a file name or is marked
 * "attachment". Names are decoded (RFC 2231, RFC 2047, character sets) by
 * the companion library, then sanitised, so that a hostile name can never
 * leave FOLDER; an existing file is never overwritten ("name (2).pdf").
 * Prints one line per file saved: its name and size.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qvmime/qvmime.h"
#include "qvmime/qvmime_util.h"

#ifdef _WIN32
#include <wchar.h>
#endif

#define MAX_PATH_BYTES 1024

/* Opens a new file by its UTF-8 path: on Windows through the UTF-16 form,
 * so that any name works whatever the ANSI code page. */
static FILE* open_utf8(const char* path, const char* mode) {
#ifdef _WIN32
    QVMIME_WCHAR widePath[MAX_PATH_BYTES];
    QVMIME_WCHAR wideMode[8];
    QVMIME_U32 length = MAX_PATH_BYTES;
    size_t i;
    if (!QVMIMEUtilConvertToUtf16("utf-8", path, (QVMIME_U32)strlen(path), widePath, &length)) return NULL;
    for (i = 0; mode[i] != '\0' && i + 1 < sizeof wideMode / sizeof wideMode[0]; ++i) wideMode[i] = (QVMIME_WCHAR)mode[i];
    wideMode[i] = 0;
    return _wfopen((const wchar_t*)widePath, (const wchar_t*)wideMode);
#else
    return fopen(path, mode);
#endif
}

/* Finds a path in folder for name that no file holds yet: "name.ext", then
 * "name (2).ext", "name (3).ext", ... path holds MAX_PATH_BYTES bytes. */
static int free_path(const char* folder, const char* name, char* path) {
    const char* dot = strrchr(name, '.');
    size_t stem = (dot != NULL && dot != name) ? (size_t)(dot - name) : strlen(name);
    size_t folderLength = strlen(folder);
    unsigned n;
    if (folderLength + strlen(name) + 16 > MAX_PATH_BYTES) return 0;
    memcpy(path, folder, folderLength);
    path[folderLength] = '/';
    for (n = 1; n < 1000; ++n) {
        char* end = path + folderLength + 1;
        FILE* existing;
        memcpy(end, name, stem);
        end += stem;
        if (n > 1) {
            sprintf(end, " (%u)", n);
            end += strlen(end);
        }
        strcpy(end, name + stem);
        existing = open_utf8(path, "rb");
        if (existing == NULL) return 1;
        fclose(existing);
    }
    return 0;
}

/* Saves one leaf when it is an attachment; returns 0 on success. */
static int save_attachment(QVMIME_HANDLE part, const char* folder, unsigned* number) {
    char name[512];
    char safe[QVMIMEUTIL_MAX_SAFE_NAME_BYTES + 1];
    char disposition[32];
    char path[MAX_PATH_BYTES];
    QVMIME_U32 length = sizeof name;
    QVMIME_U32 size = 0;
    int named = QVMIMEUtilGetFileName(part, name, &length);
    unsigned char* body;
    FILE* file;

    length = sizeof disposition;
    if (!QVMIMEUtilGetDisposition(part, disposition, &length)) disposition[0] = '\0';
    if (!named && strcmp(disposition, "attachment") != 0) return 0;
    ++*number;
    length = sizeof safe;
    if (!named || !QVMIMEUtilSanitizeFileName(name, safe, &length)) sprintf(safe, "attachment-%u.bin", *number);
    if (!free_path(folder, safe, path)) {
        fprintf(stderr, "extract_attachments: no free name for '%s'\n", safe);
        return 2;
    }

    /* The decoded body: its size first, then the bytes. */
    if (!QVMIMEUtilGetDecodedSize(part, &size)) return 0; /* no body of its own */
    body = (unsigned char*)malloc(size > 0 ? size : 1);
    if (body == NULL) return 2;
    length = size;
    if (size > 0 && !QVMIMEGetPartToBuffer(part, body, &length)) {
        free(body);
        return 2;
    }
    file = open_utf8(path, "wb");
    if (file == NULL || fwrite(body, 1, size, file) != size) {
        fprintf(stderr, "extract_attachments: cannot write '%s'\n", path);
        if (file != NULL) fclose(file);
        free(body);
        return 2;
    }
    free(body);
    if (fclose(file) != 0) return 2;
    printf("%s (%u bytes)\n", path + strlen(folder) + 1, (unsigned)size);
    return 0;
}

/* Walks the entity and its parts, depth first. */
static int walk(QVMIME_HANDLE entity, const char* folder, unsigned* number) {
    QVMIME_U32 isMultipart = 0;
    QVMIME_U32 index;
    int result = 0;
    if (!QVMIMEUtilIsMultipart(entity, &isMultipart)) return 2;
    if (!isMultipart) return save_attachment(entity, folder, number);
    for (index = 0; result == 0; ++index) {
        QVMIME_HANDLE part = QVMIMEGetPartEx(entity, index);
        if (part == NULL) break;
        result = walk(part, folder, number);
        QVMIMERelease(part);
    }
    return result;
}

/* Decodes one message into memory and saves its attachments. */
static int extract(const char* path, const char* folder, unsigned* number) {
    QVMIME_HANDLE message = QVMIMECreate();
    int result;
    if (message == NULL || !QVMIMEDecodeMessageToBuffer(message) || !QVMIMEDecodeMessageFromFile(message, path)) {
        char text[128];
        QVMIME_U32 length = sizeof text;
        QVMIME_U32 code = QVMIMEGetLastError();
        if (!QVMIMEUtilGetErrorText(code, text, &length)) text[0] = '\0';
        fprintf(stderr, "extract_attachments: cannot read '%s': %s (%u)\n", path, text, code);
        if (message != NULL) QVMIMERelease(message);
        return 2;
    }
    result = walk(message, folder, number);
    QVMIMERelease(message);
    return result;
}

int main(int argc, char** argv) {
    unsigned number = 0;
    int result = 0;
    int i;

    if (argc < 3) {
        fprintf(stderr, "usage: extract_attachments MESSAGE... FOLDER\n");
        return 1;
    }
    for (i = 1; i < argc - 1 && result == 0; ++i) result = extract(argv[i], argv[argc - 1], &number);
    return result;
}
