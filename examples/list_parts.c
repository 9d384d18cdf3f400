/*
 * list_parts: decodes a message file into memory and lists its parts.
 *
 *     list_parts MESSAGE
 *
 * For every entity it prints its index path (1 is the message, 1.2 its
 * second part), its content type and, for a part with a body of its own, the
 * size of that body after its transfer encoding was undone.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qvmime/qvmime.h"

/* Prints one entity and, for a multipart entity, its parts below it. */
static void list_entity(QVMIME_HANDLE entity, const char* path, int depth) {
    char type[256] = "text/plain";
    QVMIME_U32 length = sizeof type;
    QVMIME_U32 size = 0;
    QVMIME_U32 index;
    QVMIME_HANDLE part;

    /* A missing Content-Type field means text/plain. */
    if (!QVMIMEGetContentHeaderValueEx(entity, "Content-Type", type, &length)) {
        strcpy(type, "text/plain");
    }
    printf("%*s%s  %s", depth * 2, "", path, type);

    part = QVMIMEGetPartEx(entity, 0);
    if (part == NULL) {
        /* A leaf: a null buffer asks for the size of the decoded body. */
        if (QVMIMEGetPartToBuffer(entity, NULL, &size)) printf("  %u bytes", size);
        printf("\n");
        return;
    }
    printf("\n");
    for (index = 0; part != NULL; part = QVMIMEGetPartEx(entity, ++index)) {
        char child[128];
        sprintf(child, "%.100s.%u", path, index + 1);
        list_entity(part, child, depth + 1);
        QVMIMERelease(part); /* every handle from QVMIMEGetPartEx is given back */
    }
}

int main(int argc, char** argv) {
    QVMIME_HANDLE message;

    if (argc != 2) {
        fprintf(stderr, "usage: list_parts MESSAGE\n");
        return 1;
    }
    message = QVMIMECreate();
    if (message == NULL) {
        fprintf(stderr, "list_parts: cannot make an entity: 0x%08X\n", QVMIMEGetLastError());
        return 2;
    }
    /* First choose where the bodies go, then feed the message. */
    if (!QVMIMEDecodeMessageToBuffer(message) || !QVMIMEDecodeMessageFromFile(message, argv[1])) {
        fprintf(stderr, "list_parts: cannot decode '%s': code %u (0x%08X)\n", argv[1], QVMIMEGetLastError(),
                QVMIMEGetLastError());
        QVMIMERelease(message);
        return 2;
    }
    list_entity(message, "1", 0);
    QVMIMERelease(message);
    return 0;
}
