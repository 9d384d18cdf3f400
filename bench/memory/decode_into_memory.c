/* Reads a message file whole and decodes it into memory with the library,
 * as a caller of QVMIMEDecodeMessageFromBuffer does; prints the number of
 * parts of the message. For measuring the peak memory of the process
 * (bench/tool/peak_memory.c): the input itself counts once.
 *
 * usage: decode_into_memory FILE
 */
#include <stdio.h>
#include <stdlib.h>

#include "qvmime/qvmime.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: decode_into_memory FILE\n");
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (file == NULL) return 2;
    if (fseek(file, 0, SEEK_END) != 0) return 2;
    long size = ftell(file);
    if (size < 0 || fseek(file, 0, SEEK_SET) != 0) return 2;
    char* data = malloc(size > 0 ? (size_t)size : 1);
    if (data == NULL || fread(data, 1, (size_t)size, file) != (size_t)size) return 2;
    fclose(file);
    QVMIME_HANDLE message = QVMIMECreate();
    QVMIME_BOOL decoded = message != NULL && QVMIMEDecodeMessageToBuffer(message) &&
                          QVMIMEDecodeMessageFromBuffer(message, data, (QVMIME_U32)size);
    QVMIME_U32 parts = 0;
    if (decoded) QVMIMEGetPartCount(message, &parts);
    printf("parts %u\n", parts);
    QVMIMERelease(message);
    free(data);
    return decoded ? 0 : 1;
}
