/*
 * qvmime: read and write Internet messages in MIME form.
 *
 * The whole public interface of the library: 47 exported functions with a
 * plain C calling interface. The header compiles as C89 and as C++.
 *
 * Conventions shared by every function:
 * - Functions that return QVMIME_BOOL return 1 for success and 0 for failure;
 *   on failure the calling thread's last-error value holds the code (read it
 *   with QVMIMEGetLastError). On success the last-error value is left alone.
 * - Functions that make handles return the handle, or null with the
 *   last-error value set.
 * - QVMIMEWriteStream returns its code directly; QVMIMERelease and
 *   QVMIMEReleaseStream return nothing.
 * - Every handle is checked first: a null, released or wrong-kind handle
 *   fails with 6 (ERROR_INVALID_HANDLE) and is never used; the check is
 *   logged as event 111 (entities) or 112 (streams).
 * - No exception leaves the library. An export that runs out of memory
 *   fails with MIMELIB_E_NO_MEMORY when it makes a handle, otherwise with
 *   14 (ERROR_OUTOFMEMORY) or the code it documents for the operation.
 * - Texts are 8-bit, NUL-terminated, in the ANSI code page (UTF-8 on Linux),
 *   except the 16-bit result of QVMIMEDecodeEncodedWords.
 * - Threads: the entities of one tree (a message, its parts and the streams
 *   that feed or read them) are used by one thread at a time; different
 *   trees may be used on different threads at once. Reference counts are
 *   atomic: references to one tree may be taken (QVMIMEGetPartEx) and given
 *   back (QVMIMERelease) on several threads at once, but no other call on
 *   that tree may overlap them. The exports that need no handle may run on
 *   any thread at any time.
 * - Callbacks: an export that runs the caller's callbacks (encoding to a
 *   stream, decoding from a file, a buffer or pushes) holds the tree for its
 *   duration, so a callback may give back the caller's last reference to
 *   the entity, its message or the stream; the tree goes when the export
 *   returns.
 *
 * Out-buffer convention for texts ("out text" below): the caller passes a
 * buffer (may be null) and a pointer to its size in characters, counting the
 * terminating NUL. For a text of L characters the required size R is L + 1
 * (0 for an empty text).
 *   - null length pointer: fails with 87.
 *   - empty text: nothing written, *length = 0, success.
 *   - null buffer or *length == 0: size query, *length = R, success.
 *   - *length >= R: text and NUL copied, *length = R, success.
 *   - 0 < *length < R: the first *length - 1 characters and a NUL are
 *     copied, *length is left as it was, fails with 234 (ERROR_MORE_DATA).
 *
 * Limits. The library sets no size limit of its own on what it decodes
 * beyond the 32-bit lengths of the interface (a buffer or push of up to
 * 4 GiB - 1 bytes); header blocks, lines without a line end, header fields
 * and parts of any number are read in time and memory that grow linearly
 * with the input, whether it arrives in one buffer or in pushes cut
 * anywhere. Tested: a 64 MiB header block, a 64 MiB line without a line
 * end, 100,000 header fields, 100,000 parts. Memory grows with the number
 * of parts, fields and parameters more than with the bytes, so it is
 * highest per byte for input of many tiny things. Measured as the peak of a
 * whole process decoding 16 MiB into memory, per input byte, the input
 * itself included, no shape measured holds more than 30 bytes. The worst:
 * parts of two fields ":" ("--b" LF ":" LF ":" LF repeated, eight bytes a
 * part) hold 30, and empty parts set off with LF alone ("--b" LF LF, five
 * bytes a part) 29.5; a part costs about 140 bytes with its handle's record
 * and its place in the list, a field with short texts 32 more, and each
 * parameter 32. Parts of one line ":" hold 28 (25 with the empty line
 * after it), parts of a field with one parameter (":;=") 26, parts of a
 * line without a colon 23 (20 with the empty line after it), parts of one
 * line "a:b" 20, empty parts with CR LF 20, parts with four-byte bodies 14;
 * fields ":" LF and parameters "=;" (two bytes each) 21, fields with one
 * parameter (":;=" LF) 19, a run of "; a=b" parameters 9, fields "a: b" 8,
 * a line without a line end or lines without a colon 3. The text of a
 * multipart before its first delimiter line is held in memory only up to
 * 64 KiB when decoding into files or to callbacks (see below): a 64 MiB
 * multipart without any delimiter decodes to files holding about 130 KB.
 * Multiparts are nested at most 64 levels below the message: a deeper
 * multipart is read as a leaf whose body is the rest of its text, so
 * 100,000 levels of nesting decode with constant stack. A NUL byte in a
 * header line is left out of the field.
 *
 * How message text is read:
 * - Lines end in CR LF or in LF alone. A header line that begins with SPACE
 *   or TAB continues the line before it: the line break is removed and the
 *   SPACE or TAB stays, so "a" CR LF " b" reads as "a b". A field's value is
 *   the unfolded text after the colon up to its first ";" (all of it for a
 *   Received field), without leading white space; what follows the ";" are
 *   its parameters. Text after a ";" that has no "=" before the field
 *   ends (prose in a Subject) is kept as a parameter with that name and an
 *   empty value, and written back as the name alone, so no text of a field
 *   is lost. Encoded words in values stay as they are
 *   (QVMIMEDecodeEncodedWords decodes them).
 * - A header line without a colon is no field of its own: its text, line
 *   break included, begins the name of the next field ("a" LF "b: 1" is a
 *   field named "a" LF "b"). The empty line ends the header block all the
 *   same: text without a colon right before it is left out, as when the
 *   input ends there, and the body begins after the empty line.
 * - A parameter is a name, "=" and a value; white space around the name,
 *   the "=" and the value is no part of them. A value in double quotes
 *   comes back without its quotes; inside them a ";" is text, and the pairs
 *   \" and \\ stand for " and \, while a backslash before any other
 *   character stays (C:\TEMP\a.png reads as written). An extended value (name*=) comes back
 *   as written, with its character set and language apart and percent
 *   escapes kept; its name comes back without the "*". Numbered sections
 *   stay parameters of their own, named as written: "filename*1" is a
 *   plain section, "filename*1*" one in the extended form, whose percent
 *   escapes stand for bytes; only section 0 has a character set and
 *   language. A value that needs quotes is written in quotes with a
 *   backslash before each " and \ in it, so a value never ends early. A
 *   parameter whose name ends in "*" is written in the extended form: its
 *   value without quotes, with every byte other than "%", letters, digits
 *   and !#$&+-.^_`{|}~ written as %XX (after charset'language' unless the
 *   name is a section other than 0).
 * - Media types and subtypes are compared without regard to case:
 *   "Multipart/Mixed" is a multipart entity like "multipart/mixed".
 * - In a multipart body, a delimiter line is "--" and the boundary at the
 *   start of a line, followed only by SPACE or TAB up to the line end; the
 *   closing delimiter has "--" right after the boundary (at the very end of
 *   the input it needs no line end). A line on which the boundary is
 *   followed by anything else is part text, so a nested boundary that
 *   begins with its parent's does not end the parent's parts. The line
 *   break before a delimiter belongs to it, not to the part. Text before the
 *   first delimiter and after the closing one reaches no part, except that
 *   a multipart entity whose text has no delimiter line at all is read as a
 *   leaf whose body is that text (its transfer encoding undone). So that
 *   text is kept until the first delimiter line comes: up to 64 KiB in
 *   memory; past that, when bodies are decoded into files or to callbacks,
 *   in a scratch file: in the folder of the body files when decoding into
 *   files, else in a new folder under the temporary directory that goes
 *   when the message and its parts have gone. It is named like a body file,
 *   created exclusively, written and read back through the handle of that
 *   create only, and gone once that handle closes: when the delimiter line
 *   comes, when the text has been delivered as the leaf's body, or when the
 *   entity goes (even a process that ends without closing it leaves
 *   nothing). Such a text costs at most 64 KiB of memory at any length;
 *   decoded into memory it is held in memory, about its own size. A scratch
 *   file that cannot be made or written fails the decode with the system's
 *   code.
 */
#ifndef QVMIME_QVMIME_H
#define QVMIME_QVMIME_H

#include <stddef.h> /* wchar_t in C */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Types -------------------------------------------------------------- */

#ifdef _WIN32
#define QVMIME_CALL __stdcall
#ifdef QVMIME_BUILDING_LIBRARY
#define QVMIME_API
#else
#define QVMIME_API __declspec(dllimport)
#endif
#else
#define QVMIME_CALL
#define QVMIME_API __attribute__((visibility("default")))
#endif

typedef unsigned int QVMIME_U32;   /* unsigned 32-bit value or code */
typedef int QVMIME_BOOL;           /* 1 success, 0 failure */
typedef unsigned char QVMIME_BYTE;
#ifdef _WIN32
typedef wchar_t QVMIME_WCHAR;      /* UTF-16 code unit */
#else
typedef unsigned short QVMIME_WCHAR; /* UTF-16 code unit */
#endif

/* An entity: a whole message or one part of one. Reference counted. */
typedef void* QVMIME_HANDLE;
/* A push stream: message text to decode, or the body of a part to encode. */
typedef void* QVMIME_STREAM;

/* Receives output: the encoded message, or a part's decoded body.
 * context: the caller's context (encode) or part context (decode);
 * entity: null when encoding, the part's handle when decoding (borrowed);
 * end: non-zero on the last piece of a body or message.
 * Returns 0 to go on, or an error code that stops the operation and reaches
 * the caller of the export unchanged. */
typedef QVMIME_U32 (QVMIME_CALL *QVMIMEWriteCallback)(void* context, QVMIME_HANDLE entity,
                                                      const QVMIME_BYTE* data, QVMIME_U32 length,
                                                      QVMIME_U32 end);
/* Called once for the message and once for every part after its header block;
 * returns non-zero to accept, 0 to refuse (the decode fails with
 * MIMELIB_E_CALLBACK_REFUSED). The handle is borrowed: do not release it. */
typedef QVMIME_U32 (QVMIME_CALL *QVMIMEEntityCallback)(void* context, QVMIME_HANDLE entity);
/* Called for every entity with a body of its own before its body; sets
 * *partContext (handed to onWrite) and returns non-zero, or returns 0 to
 * refuse. */
typedef QVMIME_U32 (QVMIME_CALL *QVMIMEOpenPartCallback)(void* context, QVMIME_HANDLE entity,
                                                         void** partContext);

/* Callbacks of QVMIMEEncodeMessageToStream; copied when the export is called. */
typedef struct MIMEEncodeCallbacks {
    void* reserved;              /* not read by the library */
    QVMIMEWriteCallback write;   /* receives the encoded message in pieces */
    void* context;               /* first argument of write */
} MIMEEncodeCallbacks;

/* Callbacks of QVMIMEDecodeMessageToStream; copied when the export is called. */
typedef struct MIMEDecodeCallbacks {
    void* reserved;                   /* not read by the library */
    QVMIMEEntityCallback onEntity;    /* may be null: every entity accepted */
    QVMIMEOpenPartCallback onOpenPart; /* may be null: bodies are not delivered */
    QVMIMEWriteCallback onWrite;      /* receives each body, transfer encoding undone */
    void* context;                    /* first argument of onEntity and onOpenPart */
} MIMEDecodeCallbacks;

/* ---- Codes -------------------------------------------------------------- */

/* Windows error codes that the library reports on every platform. */
#define QVMIME_ERROR_FILE_NOT_FOUND     2u
#define QVMIME_ERROR_INVALID_HANDLE     6u
#define QVMIME_ERROR_NOT_ENOUGH_MEMORY  8u
#define QVMIME_ERROR_OUTOFMEMORY        14u
#define QVMIME_ERROR_INVALID_PARAMETER  87u
#define QVMIME_ERROR_OPEN_FAILED        110u
#define QVMIME_ERROR_BUSY               170u /* an encode or decode already runs on the tree */
#define QVMIME_ERROR_MORE_DATA          234u

/* The library's own codes. */
#define MIMELIB_E_NO_MEMORY          0xC0EA0001u /* an entity or stream handle cannot be made */
#define MIMELIB_E_SET_HEADER         0xC0EA0029u /* a header field cannot be set */
#define MIMELIB_E_NO_HEADER          0xC0EA0036u /* no header field with that name or index */
#define MIMELIB_E_NO_PARAM           0xC0EA0042u /* no parameter with that name or index */
#define MIMELIB_E_SET_PARAM          0xC0EA0043u /* a parameter cannot be set */
#define MIMELIB_E_WRITE_HEADERS      0xC0EA0044u /* writing a header block failed */
#define MIMELIB_E_NO_BOUNDARY        0xC0EA0045u /* multipart content type without boundary */
#define MIMELIB_E_NO_CONTENT_TYPE    0xC0EA0046u /* multipart entity without Content-Type */
#define MIMELIB_S_PENDING            0x40EA0047u /* encoding waits for pushed part data */
#define MIMELIB_E_CALLBACK_REFUSED   0xC0EA0048u /* a decode callback refused */
#define MIMELIB_E_NO_CHARSET         0xC0EA0049u /* no character-set name for the code page */
#define MIMELIB_E_NO_PART            0xC0EA004Au /* no part at that index */
#define MIMELIB_E_ADD_PART           0xC0EA004Bu /* a part cannot be added */
#define MIMELIB_E_NOT_MULTIPART      0xC0EA004Cu /* the entity is not multipart */
#define MIMELIB_E_PART_IS_STREAM     0xC0EA004Du /* the content comes from or goes to a stream */
#define MIMELIB_E_PART_IS_BUFFER     0xC0EA004Eu /* the content is held in memory */
#define MIMELIB_E_PART_IS_FILE       0xC0EA004Fu /* the content is held in a file */
#define MIMELIB_E_PART_IS_MULTIPART  0xC0EA0050u /* the entity is multipart */
#define MIMELIB_E_NO_CONTENT         0xC0EA0051u /* no content, or not of the kind asked for */
#define MIMELIB_E_NO_FILE_NAME       0xC0EA0052u /* no free body-file name left in the folder */

/* Decode parameters. */
#define MIMELIB_DECODE_KEEP_RAW   1000u /* QVMIMESetDecodeParam: collect the raw text parsed */
#define MIMELIB_DECODE_RAW_TEXT   1001u /* QVMIMEGetDecodeParam: read the collected text */

/* Encoded-word encodings of QVMIMEEncodeEncodedWord. */
#define QVMIME_ENCODING_B 0u
#define QVMIME_ENCODING_Q 1u

/* ---- Last-error value of the calling thread ----------------------------- */

#ifdef _WIN32
/* On Windows the last-error value is the system's own, read and set through
 * kernel32. The two functions are declared here exactly as the system
 * headers declare them, so that this header needs no other and may be
 * included before or after <windows.h>. */
__declspec(dllimport) unsigned long __stdcall GetLastError(void);
__declspec(dllimport) void __stdcall SetLastError(unsigned long code);
static __inline QVMIME_U32 QVMIMEGetLastError(void) { return (QVMIME_U32)GetLastError(); }
static __inline void QVMIMESetLastError(QVMIME_U32 code) { SetLastError((unsigned long)code); }
#else
/* The calling thread's last-error value, as set by the last failing export. */
QVMIME_API QVMIME_U32 QVMIME_CALL QVMIMEGetLastError(void);
/* Sets the calling thread's last-error value. */
QVMIME_API void QVMIME_CALL QVMIMESetLastError(QVMIME_U32 code);
#endif

/* ---- Handles, custom data, decode parameters ---------------------------- */

/* Makes a new, empty entity with a reference count of 1 and its own
 * temporary folder. Returns null with MIMELIB_E_NO_MEMORY when it cannot. */
QVMIME_API QVMIME_HANDLE QVMIME_CALL QVMIMECreate(void);

/* Gives back one reference; at 0 the entity, its parts' references, its
 * sinks and its own temporary folder go. Logs event 110; an invalid handle
 * is only logged (event 111) and the last-error value is left alone. */
QVMIME_API void QVMIME_CALL QVMIMERelease(QVMIME_HANDLE entity);

/* Reads the caller's value kept in the entity into *value (when not null).
 * Errors: 6 invalid handle. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetCustomData(QVMIME_HANDLE entity, QVMIME_U32* value);

/* Stores a value for the caller; the library never interprets it.
 * Errors: 6 invalid handle. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMESetCustomData(QVMIME_HANDLE entity, QVMIME_U32 value);

/* parameter MIMELIB_DECODE_KEEP_RAW: from now on the entity collects every
 * byte that decoding consumes (an earlier collection is discarded).
 * Errors: 6 invalid handle, 87 any other parameter. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMESetDecodeParam(QVMIME_HANDLE entity, QVMIME_U32 parameter);

/* parameter MIMELIB_DECODE_RAW_TEXT: copies the collected text. A null
 * buffer or *length == 0 asks for the size; otherwise min(total, *length)
 * bytes are copied and *length becomes that number (no error for a short
 * buffer). reserved is not read.
 * Errors: 6 invalid handle or nothing collected, 87 other parameter or null
 * length. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetDecodeParam(QVMIME_HANDLE entity, QVMIME_U32 parameter,
                                                        void* reserved, QVMIME_BYTE* buffer,
                                                        QVMIME_U32* length);

/* ---- Headers and parameters --------------------------------------------- */

/* *count (when not null) receives the number of header fields. Errors: 6. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderCount(QVMIME_HANDLE entity, QVMIME_U32* count);

/* Name and value of the field at a zero-based index, as out texts.
 * Errors: 6, MIMELIB_E_NO_HEADER, 87, 234. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeader(QVMIME_HANDLE entity, QVMIME_U32 index,
                                                          char* name, QVMIME_U32* nameLength,
                                                          char* value, QVMIME_U32* valueLength);

/* Like QVMIMEGetContentHeader, except that index 0 reads the Content-Type
 * field (name "Content-Type") with the plain copy: *length becomes the size
 * needed, a short buffer gets a truncated text, no error. Without a
 * Content-Type field, index 0 succeeds and writes nothing. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderValue(QVMIME_HANDLE entity, QVMIME_U32 index,
                                                               char* name, QVMIME_U32* nameLength,
                                                               char* value, QVMIME_U32* valueLength);

/* Value of the first field with that name (any case), as an out text.
 * Errors: 6, MIMELIB_E_NO_HEADER, 87, 234. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderValueEx(QVMIME_HANDLE entity, const char* name,
                                                                 char* value, QVMIME_U32* valueLength);

/* Sets the value of the first field with that name, or appends a new field.
 * Parameters of an existing field stay. Errors: 6, MIMELIB_E_SET_HEADER. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMESetContentHeader(QVMIME_HANDLE entity, const char* name,
                                                          const char* value);

/* Number of parameters of the field at an index. Errors: 6, MIMELIB_E_NO_HEADER. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamCount(QVMIME_HANDLE entity, QVMIME_U32 index,
                                                                    QVMIME_U32* count);

/* Number of parameters of the first field with that name.
 * Errors: 6, MIMELIB_E_NO_HEADER. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamCountByName(QVMIME_HANDLE entity,
                                                                          const char* name,
                                                                          QVMIME_U32* count);

/* Name, value, character set and language of a parameter, by field and
 * parameter index, as out texts (character set and language only when their
 * length pointers are not null). Copies stop at the first that fails.
 * Errors: 6, MIMELIB_E_NO_HEADER, MIMELIB_E_NO_PARAM, 87, 234. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamEx(QVMIME_HANDLE entity, QVMIME_U32 fieldIndex,
                                                                 QVMIME_U32 paramIndex,
                                                                 char* name, QVMIME_U32* nameLength,
                                                                 char* value, QVMIME_U32* valueLength,
                                                                 char* charset, QVMIME_U32* charsetLength,
                                                                 char* language, QVMIME_U32* languageLength);

/* QVMIMEGetContentHeaderParamEx without character set and language. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParam(QVMIME_HANDLE entity, QVMIME_U32 fieldIndex,
                                                               QVMIME_U32 paramIndex,
                                                               char* name, QVMIME_U32* nameLength,
                                                               char* value, QVMIME_U32* valueLength);

/* Value, character set and language of a parameter, by field and parameter
 * name (any case). Errors: 6, MIMELIB_E_NO_HEADER, MIMELIB_E_NO_PARAM, 87, 234. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamValueEx(QVMIME_HANDLE entity, const char* field,
                                                                      const char* parameter,
                                                                      char* value, QVMIME_U32* valueLength,
                                                                      char* charset, QVMIME_U32* charsetLength,
                                                                      char* language, QVMIME_U32* languageLength);

/* QVMIMEGetContentHeaderParamValueEx without character set and language. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetContentHeaderParamValue(QVMIME_HANDLE entity, const char* field,
                                                                    const char* parameter,
                                                                    char* value, QVMIME_U32* valueLength);

/* Sets (or appends) a parameter of the first field with that name. A null
 * character set or language keeps the one the parameter had. The field is
 * not created. Errors: 6, MIMELIB_E_NO_HEADER, MIMELIB_E_SET_PARAM (null
 * value). */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMESetContentHeaderParamEx(QVMIME_HANDLE entity, const char* field,
                                                                 const char* parameter, const char* value,
                                                                 const char* charset, const char* language);

/* QVMIMESetContentHeaderParamEx with null character set and language. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMESetContentHeaderParam(QVMIME_HANDLE entity, const char* field,
                                                               const char* parameter, const char* value);

/* ---- Parts -------------------------------------------------------------- */

/* *count (when not null): the number of parts of a multipart entity, 1
 * otherwise. Errors: 6. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetPartCount(QVMIME_HANDLE entity, QVMIME_U32* count);

/* Adds a file as content; only the path is kept, the file is read when the
 * message is encoded. A second content makes the entity multipart.
 * Errors: 6, MIMELIB_E_ADD_PART. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEAddPartFromFile(QVMIME_HANDLE entity, const char* path);

/* Adds a caller's buffer as content. The buffer is not copied and must stay
 * valid and unchanged until the message has been encoded; when it is
 * encoded into memory (QVMIMEEncodeMessageToBuffer), until the last copy out
 * of that message, or the release of the entity that holds it.
 * Errors: 6, MIMELIB_E_ADD_PART. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEAddPartFromBuffer(QVMIME_HANDLE entity, const void* data,
                                                           QVMIME_U32 length);

/* Adds a part whose body the caller pushes with QVMIMEWriteStream while the
 * message is encoded. Returns the stream handle (release it with
 * QVMIMEReleaseStream) or null. The pushed bytes are written, not kept: a
 * later encode waits for them to be pushed again while the stream lives;
 * once bytes were pushed and the stream is released, a later encode of the
 * message fails with MIMELIB_E_PART_IS_STREAM at that part instead of
 * writing it empty. Errors: 6, MIMELIB_E_NO_MEMORY, MIMELIB_E_ADD_PART. */
QVMIME_API QVMIME_STREAM QVMIME_CALL QVMIMEAddPartFromStream(QVMIME_HANDLE entity);

/* Adds another entity as a part; the entity takes a reference of its own,
 * so the caller still releases part. Adding an entity that is already a
 * part changes nothing (result 1). An entity cannot become a part of itself
 * or of one of its own parts: that fails with MIMELIB_E_ADD_PART and
 * changes nothing. Errors: 6 (either handle), MIMELIB_E_ADD_PART. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEAddPart(QVMIME_HANDLE entity, QVMIME_HANDLE part);

/* The part at a zero-based index, with a new reference for the caller.
 * Errors: 6, MIMELIB_E_NOT_MULTIPART, MIMELIB_E_NO_PART. */
QVMIME_API QVMIME_HANDLE QVMIME_CALL QVMIMEGetPartEx(QVMIME_HANDLE entity, QVMIME_U32 index);

/* Copies the path of a file part and its NUL into path (room for 260
 * characters: a path of up to 259). A longer path is refused whole and
 * nothing is written. Errors: 6 (null buffer, no path), 234 (a path of 260
 * characters or more), MIMELIB_E_PART_IS_MULTIPART, _IS_BUFFER, _IS_STREAM,
 * _NO_CONTENT. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetPartToFile(QVMIME_HANDLE entity, char* path);

/* Copies a memory part. A null buffer or *length == 0 asks for the size.
 * A caller's buffer part: min(stored, *length) bytes, *length = stored size.
 * A decoded part: min(total, *length) bytes, *length = bytes copied.
 * Errors: 6, MIMELIB_E_PART_IS_MULTIPART, _IS_FILE, _IS_STREAM, _NO_CONTENT. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetPartToBuffer(QVMIME_HANDLE entity, void* buffer,
                                                         QVMIME_U32* length);

/* Describes a file part: of a multipart entity the part at index, otherwise
 * the entity itself. name receives the file name of its path and a NUL (an
 * empty name, of a path that ends in a separator, is a NUL alone; a buffer
 * too small gets as much of it as fits and a NUL; nothing is written
 * past *nameLength characters), then *nameLength becomes the length of the
 * whole path without its NUL, so that a buffer of that length + 1 always
 * holds the name. Each pointer may be null. *isMultipart
 * whether the handle's entity is multipart; type and subtype the Content-Type
 * split at "/", by the plain copy. Errors: 6, MIMELIB_E_NO_PART,
 * MIMELIB_E_NO_CONTENT (not a file part). */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEGetPart(QVMIME_HANDLE entity, QVMIME_U32 index,
                                                 char* name, QVMIME_U32* nameLength,
                                                 QVMIME_U32* isMultipart,
                                                 char* type, QVMIME_U32* typeLength,
                                                 char* subtype, QVMIME_U32* subtypeLength);

/* ---- Messages and push streams ------------------------------------------ */

/* Encodes the message into a file (created or truncated). With a stream-fed
 * part it returns 0 with MIMELIB_S_PENDING; the entity keeps the file open
 * and the pushes through QVMIMEWriteStream complete the message into it.
 * A write into the file that fails stops the encode with its code (a
 * failing header block with MIMELIB_E_WRITE_HEADERS), in this call or in
 * the push that reached it, and every later push returns that code.
 * Errors: 6, 110 (the file cannot be created), 170 (an encode or decode
 * runs on this tree: called from one of its callbacks), MIMELIB_S_PENDING,
 * MIMELIB_E_PART_IS_STREAM (a pushed body already written and its stream
 * released, see QVMIMEAddPartFromStream; the file holds only the text
 * before that part), writer codes, file-system codes. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEEncodeMessageToFile(QVMIME_HANDLE entity, const char* path);

/* Encodes the message into memory on the first call and copies it out; later
 * calls copy the same bytes again. A null buffer or *length == 0 asks for the
 * size; *length then receives the size of the message. A message whose
 * first encoding failed or is pending is not written again; after a failed
 * one (failed in this call or in a push that resumed it) every later call
 * fails with the same code and copies nothing. A body
 * added from a caller's buffer, as it is or in base64, is not copied into the
 * entity: each copy out makes its text from the caller's buffer straight into
 * the given one, so the entity holds no second copy of it.
 * Errors: 6, 14, 87 (null length), 170 (as for QVMIMEEncodeMessageToFile),
 * 234 (short buffer: its size of first bytes copied, *length = that size),
 * MIMELIB_S_PENDING, MIMELIB_E_PART_IS_STREAM (as for
 * QVMIMEEncodeMessageToFile), writer codes. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEEncodeMessageToBuffer(QVMIME_HANDLE entity, void* buffer,
                                                               QVMIME_U32* length);

/* Encodes the message to callbacks->write in pieces. With stream-fed parts
 * it returns 0 with MIMELIB_S_PENDING and the pushes go on writing to the
 * same callback; a message completed by pushes ends with an empty write
 * with the end flag set. A non-zero result of write stops the writer and
 * reaches the caller (on a header block as MIMELIB_E_WRITE_HEADERS).
 * Called from inside one of its own callbacks (or those of a decode of the
 * same tree) it writes nothing and fails with 170.
 * Errors: 6, 14, 87 (null callbacks), 170, MIMELIB_S_PENDING,
 * MIMELIB_E_PART_IS_STREAM (as for QVMIMEEncodeMessageToFile: the callback
 * has had the text before that part), writer codes, the callback's own codes. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEEncodeMessageToStream(QVMIME_HANDLE entity,
                                                               const MIMEEncodeCallbacks* callbacks);

/* Decoded bodies go into new files in folder (created when missing; not
 * deleted by the library), or with a null folder in a new folder under the
 * temporary directory that goes with the entity. Each body file is named
 * "qv", one to four hexadecimal digits and ".TMP", is created exclusively
 * (an existing name, a link included, is passed over and never followed) and
 * is written through the handle of that create only. A folder holds at most
 * 65,535 such names; a name is searched for with 256 tries at random
 * numbers, and when none is free the decode fails with MIMELIB_E_NO_FILE_NAME
 * (also, rarely, when nearly all are taken: with 99 in 100 taken, one search
 * in 13 fails; with 9 in 10, one in 5 * 10^11). While a decode runs, the
 * folder may also hold a scratch file of such a name for a long text before
 * a multipart's first delimiter line ("How message text is read" above); it
 * is gone when the decode no longer needs it.
 * Errors: 6, 170 (from a callback of an encode or decode of the tree). */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageToFile(QVMIME_HANDLE entity, const char* folder);

/* Decoded bodies go into memory (QVMIMEGetPartToBuffer). Errors: 6, 170. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageToBuffer(QVMIME_HANDLE entity);

/* Decoded bodies go to the caller's callbacks (copied now; see
 * MIMEDecodeCallbacks). Errors: 6, 87 (null callbacks), 170. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageToStream(QVMIME_HANDLE entity,
                                                               const MIMEDecodeCallbacks* callbacks);

/* Decodes the message in a file. Errors: 6, 170 (from a callback of an
 * encode or decode of the tree), file-system codes, parser codes
 * (MIMELIB_E_NO_BOUNDARY, MIMELIB_E_CALLBACK_REFUSED, MIMELIB_E_NO_FILE_NAME,
 * 8, output codes). */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageFromFile(QVMIME_HANDLE entity, const char* path);

/* Decodes the message in a buffer. Errors: 6, 170, parser codes. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageFromBuffer(QVMIME_HANDLE entity, const void* data,
                                                                 QVMIME_U32 length);

/* Decodes a message file into files in folder (null: a temporary folder of
 * the entity); parts are written raw: their header block and undecoded body.
 * *partCount and *headerCount (each may be null) receive the counts.
 * Errors: 6, file-system codes, parser codes. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessage(QVMIME_HANDLE entity, const char* source,
                                                       const char* folder, QVMIME_U32* partCount,
                                                       QVMIME_U32* headerCount);

/* A stream through which the caller pushes the message text to decode
 * (after a QVMIMEDecodeMessageTo... call); it holds a reference on the
 * entity until QVMIMEReleaseStream. Logs event 148. Returns null on failure.
 * Errors: 6, MIMELIB_E_NO_MEMORY. */
QVMIME_API QVMIME_STREAM QVMIME_CALL QVMIMEDecodeMessageFromStream(QVMIME_HANDLE entity);

/* Pushes bytes: message text of a decode stream, or the body of a stream-fed
 * part being encoded (the push with end set completes the part and resumes
 * the writer). Returns 0, 6 for an invalid handle, MIMELIB_S_PENDING when
 * the writer stops at the next stream-fed part, 170 when called from a
 * callback of the encode or decode it would feed, or an error code. After a
 * push failed (a callback's code, a parser or writer error), every later
 * push on the stream returns that code at once and consumes and delivers
 * nothing. The last-error value is not set. */
QVMIME_API QVMIME_U32 QVMIME_CALL QVMIMEWriteStream(QVMIME_STREAM stream, const void* data,
                                                    QVMIME_U32 length, QVMIME_U32 end);

/* Destroys a stream handle, giving back its reference on its entity. An
 * add-part stream released before its part was written leaves the part
 * without content: it is written empty and the message goes on. Logs event
 * 113; an invalid handle is only logged. */
QVMIME_API void QVMIME_CALL QVMIMEReleaseStream(QVMIME_STREAM stream);

/* ---- Content type, encoding choice, header check ------------------------ */

/* The content type registered for the file name's extension, as an out text.
 * Errors: 2 (null name, none registered), 87, 234. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEDetermineContentType(const char* fileName, char* buffer,
                                                              QVMIME_U32* length);

/* "quoted-printable" for a registered type "text/..." (in any case),
 * "base64" for any other registered type, "binary" otherwise, as an out
 * text. reserved is not read. Errors: 87, 234. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEDetermineBestEncoding(const char* fileName, void* reserved,
                                                               char* buffer, QVMIME_U32* length);

/* Whether data starts like a MIME header: 1 when the first line (up to CR,
 * LF or ";", at most 1024 bytes) holds a ":". When the data ends before that
 * is decided, returns 0 and leaves *decided alone; otherwise sets *decided
 * (when not null) to 1. Never sets the last-error value. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEIsValidMIME(const void* data, QVMIME_U32 length,
                                                     QVMIME_U32* decided);

/* ---- Character sets and encoded words ----------------------------------- */

/* The header character-set name of a Windows code page, as an out text.
 * Errors: MIMELIB_E_NO_CHARSET, 87, 234. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEConvertCharsetToString(QVMIME_U32 codePage, char* buffer,
                                                                QVMIME_U32* length);

/* Wraps text (already in charset) in one RFC 2047 encoded word, as an out
 * text: encoding QVMIME_ENCODING_B (base64) or QVMIME_ENCODING_Q.
 * Errors: 87 (null or empty text, null charset, other encoding, null
 * length), 234. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEEncodeEncodedWord(const char* text, const char* charset,
                                                           QVMIME_U32 encoding, char* out,
                                                           QVMIME_U32* length);

/* Decodes every encoded word of a header text into UTF-16, as an out text of
 * 16-bit characters. White space (SPACE, TAB, the line breaks of a fold)
 * between two encoded words is dropped; white space next to other text
 * stays. The bytes of adjacent words in one character set are converted
 * together, so a character split over two words comes out whole. Text
 * outside words is read in the ANSI code page. Words in an unknown charset
 * are dropped.
 * Errors: 87 (null text, empty result, null length), 234. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEDecodeEncodedWords(const char* text, QVMIME_WCHAR* out,
                                                            QVMIME_U32* length);

/* 1 when text holds "=?" followed later by "?="; otherwise 0 with the
 * last-error value 87. */
QVMIME_API QVMIME_BOOL QVMIME_CALL QVMIMEContainsEncodedWords(const char* text);

#ifdef __cplusplus
}
#endif

#endif /* QVMIME_QVMIME_H */
