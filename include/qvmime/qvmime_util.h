/*
 * qvmime_util: names, texts and character sets as people want them.
 *
 * A companion library of qvmime64 (qvmimeutil64.dll beside qvmime64.dll on
 * Windows, libqvmimeutil64.so on Linux), built on the public interface of
 * qvmime.h alone. It reads the decoded form of what a message says (file
 * names, header texts, text bodies), writes texts and file names in the forms
 * mail readers expect, converts between character sets, and gives every code
 * a text. The header compiles as C89 and as C++.
 *
 * Conventions: those of qvmime.h.
 * - Functions return 1 for success and 0 for failure with the code in the
 *   calling thread's last-error value (QVMIMEGetLastError); on success the
 *   last-error value is left alone. Invalid entity handles fail with 6.
 * - Texts are UTF-8 in and out (whatever the ANSI code page), NUL-terminated;
 *   the ...W forms give UTF-16. Out texts follow qvmime.h's out-buffer
 *   convention: a size in characters (bytes, or 16-bit units for the W forms)
 *   that counts the terminating NUL, 0 for an empty text; a null buffer or
 *   *length == 0 asks for the size; a short buffer gets the first
 *   *length - 1 characters and a NUL and fails with 234.
 * - No exception leaves the library; when memory runs out a call fails with
 *   14 (ERROR_OUTOFMEMORY). Every function may be called from any thread; two
 *   threads may use the same entity only as qvmime.h allows.
 * - Character sets are converted by the library's own character-set service
 *   (the Windows code pages and the multi-language service on Windows, iconv
 *   on Linux); UTF-8, US-ASCII and the UTF-16 forms are converted here.
 */
#ifndef QVMIME_QVMIME_UTIL_H
#define QVMIME_QVMIME_UTIL_H

#include "qvmime/qvmime.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef _WIN32
#ifdef QVMIMEUTIL_BUILDING_LIBRARY
#define QVMIMEUTIL_API
#else
#define QVMIMEUTIL_API __declspec(dllimport)
#endif
#else
#define QVMIMEUTIL_API __attribute__((visibility("default")))
#endif

/* ---- Codes -------------------------------------------------------------- */

/* Besides these, functions pass on the codes of qvmime64 and 6, 14, 87 and
 * 234 as described. */
#define MIMEUTIL_E_NO_FILE_NAME       0xC0EB0001u /* the entity gives no file name */
#define MIMEUTIL_E_UNKNOWN_CHARSET    0xC0EB0002u /* the character set is not known */
#define MIMEUTIL_E_NOT_REPRESENTABLE  0xC0EB0003u /* a character has no form in the character set */
#define MIMEUTIL_E_INVALID_TEXT       0xC0EB0004u /* the text is not well-formed UTF-8 or UTF-16 */
#define MIMEUTIL_E_NO_SAFE_NAME       0xC0EB0005u /* nothing usable remains of the file name */
#define MIMEUTIL_E_NOT_TEXT           0xC0EB0006u /* the entity's body is not a text in memory or a file */

/* ---- File names --------------------------------------------------------- */

/* The file name an entity gives for its content, decoded, as a UTF-8 out
 * text: the filename parameter of Content-Disposition, else the name
 * parameter of Content-Type. RFC 2231 sections (name*0, name*1, ...) are
 * joined in order up to the first missing one (a repeated section counts
 * once, the first time), percent escapes are undone and the bytes converted
 * from the named character set; an extended value is preferred to a plain
 * one. In a plain value RFC 2047 encoded words are decoded and raw 8-bit
 * bytes are taken as UTF-8 when they are well-formed UTF-8, else in the
 * entity's charset parameter, else as windows-1252. Bytes that are not valid
 * in their declared character set become U+FFFD.
 * The name is the sender's, not yet fit for a file system: see
 * QVMIMEUtilSanitizeFileName.
 * Errors: 6, MIMEUTIL_E_NO_FILE_NAME (none, or an empty one), 87, 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetFileName(QVMIME_HANDLE entity, char* name,
                                                             QVMIME_U32* length);
/* QVMIMEUtilGetFileName as UTF-16. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetFileNameW(QVMIME_HANDLE entity, QVMIME_WCHAR* name,
                                                              QVMIME_U32* length);

/* The longest name, in bytes of UTF-8, that QVMIMEUtilSanitizeFileName
 * gives: room stays for a " (N)" suffix within the 255 bytes file systems
 * allow. */
#define QVMIMEUTIL_MAX_SAFE_NAME_BYTES 200u

/* A UTF-8 file name made safe as one new file inside a folder, as an out
 * text, by the same rules on every build: only the text after the last "/"
 * or "\" is kept; control characters (C0, DEL, C1, the direction marks and
 * overrides), U+FFFD, malformed UTF-8 and the characters <>:"|?* become "_";
 * leading spaces and trailing dots and spaces go (so "." and ".." leave
 * nothing); a Windows device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9,
 * CONIN$, CONOUT$, with any extension) gets a leading "_"; a longer name is
 * cut between characters to QVMIMEUTIL_MAX_SAFE_NAME_BYTES, keeping an
 * extension of up to 20 bytes.
 * Errors: 87 (null name or length), MIMEUTIL_E_NO_SAFE_NAME, 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilSanitizeFileName(const char* name, char* safe,
                                                                  QVMIME_U32* length);
/* QVMIMEUtilSanitizeFileName from and to NUL-terminated UTF-16 (an unpaired
 * surrogate counts as malformed); the limit still counts UTF-8 bytes. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilSanitizeFileNameW(const QVMIME_WCHAR* name, QVMIME_WCHAR* safe,
                                                                   QVMIME_U32* length);

/* Sets the file name of an entity's content from UTF-8 text, for every
 * reader: Content-Disposition (made "attachment" when the entity has none)
 * gets filename, in RFC 2231's percent form in UTF-8 (filename*=utf-8''...)
 * unless the name is plain ASCII, split into sections of at most 60
 * characters between characters when it is long; Content-Type (made
 * application/octet-stream when the entity has none) gets a name parameter
 * for older readers, in RFC 2047 encoded words where the name needs them.
 * Set a name once per entity: sections of an earlier, longer name stay.
 * Errors: 6, 87 (null or empty name), MIMEUTIL_E_INVALID_TEXT,
 * MIMELIB_E_SET_HEADER, MIMELIB_E_SET_PARAM. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilSetFileName(QVMIME_HANDLE entity, const char* name);

/* ---- Header texts ------------------------------------------------------- */

/* A header text decoded to UTF-8, as an out text: folds unfolded (the line
 * break goes, the white space stays), RFC 2047 encoded words decoded, the
 * white space between two adjacent words left out, and adjacent words of the
 * same character set decoded together (so a character cut between two words
 * comes out whole). A word in an unknown character set, or one that is
 * malformed, stays as it was. Bytes outside words are taken as UTF-8 when
 * they are well-formed UTF-8, else as windows-1252. Linear in the length of
 * the text. Errors: 87 (null text or length), 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilDecodeHeaderText(const char* text, char* out,
                                                                  QVMIME_U32* length);
/* QVMIMEUtilDecodeHeaderText as UTF-16. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilDecodeHeaderTextW(const char* text, QVMIME_WCHAR* out,
                                                                   QVMIME_U32* length);

/* The decoded text of the first header field with that name (any case), as
 * an UTF-8 out text: the field's value with its parameters as the library
 * split them (for fields such as Subject that hold a ";"), then decoded as
 * QVMIMEUtilDecodeHeaderText decodes.
 * Errors: 6, 87, MIMELIB_E_NO_HEADER, 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetHeaderText(QVMIME_HANDLE entity, const char* field,
                                                               char* out, QVMIME_U32* length);

/* The decoded value of a parameter of the first field with that name, as an
 * UTF-8 out text, by the rules of QVMIMEUtilGetFileName (sections, percent
 * escapes, character set, encoded words).
 * Errors: 6, 87, MIMELIB_E_NO_HEADER, MIMELIB_E_NO_PARAM, 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetParameterText(QVMIME_HANDLE entity, const char* field,
                                                                  const char* parameter, char* out,
                                                                  QVMIME_U32* length);

/* Encodings of QVMIMEUtilEncodeHeaderText. */
#define QVMIMEUTIL_ENCODING_SHORTER 2u /* the shorter of B and Q for each run */

/* Flags of QVMIMEUtilEncodeHeaderText. */
#define QVMIMEUTIL_WORDS_ONLY 1u /* the whole text as encoded words, on one line */

/* UTF-8 text as a header value, as an out text: kept as it is when it is
 * printable ASCII without "=?"; otherwise every run of words that needs it
 * becomes RFC 2047 encoded words in charset (null: "utf-8"), each at most 75
 * characters long and cut only between characters (never inside a UTF-8
 * sequence or a multi-byte character of charset), the words between runs
 * staying plain. encoding: QVMIME_ENCODING_B, QVMIME_ENCODING_Q or
 * QVMIMEUTIL_ENCODING_SHORTER. The value is folded (CR LF and a space)
 * between words so that lines stay within 76 characters where words allow;
 * usedOnFirstLine is how many characters precede the value on its first line
 * (9 for "Subject: "). A "<...>" word (an address) is never encoded.
 * Errors: 87 (null text, charset not a token, other encoding or flags, null
 * length),
 * MIMEUTIL_E_INVALID_TEXT, MIMEUTIL_E_UNKNOWN_CHARSET,
 * MIMEUTIL_E_NOT_REPRESENTABLE, 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilEncodeHeaderText(const char* text, const char* charset,
                                                                  QVMIME_U32 encoding, QVMIME_U32 flags,
                                                                  QVMIME_U32 usedOnFirstLine, char* out,
                                                                  QVMIME_U32* length);

/* Sets the first field with that name (or appends one) to UTF-8 text,
 * encoded by QVMIMEUtilEncodeHeaderText in UTF-8 with the shorter encoding
 * and folded for the field's name. In an address field (From, To, Cc, Bcc,
 * Reply-To, Sender, the Resent- fields) the text is a list of addresses
 * separated by commas ("Name <a@b>, c@d"): a display name that is not plain
 * ASCII becomes encoded words whole, without its quotes, so that its commas
 * and dots stay inside the words.
 * Errors: 6, 87, MIMEUTIL_E_INVALID_TEXT, MIMELIB_E_SET_HEADER. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilSetHeaderText(QVMIME_HANDLE entity, const char* field,
                                                               const char* text);

/* ---- Character sets ----------------------------------------------------- */

/* length bytes of text in a named character set as an UTF-8 out text
 * (bytes that are not valid in it become U+FFFD; a zero byte stays).
 * Errors: 87 (null charset, null data with a length, null out length),
 * MIMEUTIL_E_UNKNOWN_CHARSET, 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilConvertToUtf8(const char* charset, const void* data,
                                                               QVMIME_U32 dataLength, char* out,
                                                               QVMIME_U32* length);
/* QVMIMEUtilConvertToUtf8 into UTF-16. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilConvertToUtf16(const char* charset, const void* data,
                                                                QVMIME_U32 dataLength, QVMIME_WCHAR* out,
                                                                QVMIME_U32* length);

/* UTF-8 text in a named character set, as out bytes: the converted bytes and
 * a zero byte (the size counts it).
 * Errors: 87, MIMEUTIL_E_INVALID_TEXT, MIMEUTIL_E_UNKNOWN_CHARSET,
 * MIMEUTIL_E_NOT_REPRESENTABLE, 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilConvertFromUtf8(const char* charset, const char* text,
                                                                 void* out, QVMIME_U32* length);
/* QVMIMEUtilConvertFromUtf8 from NUL-terminated UTF-16 text. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilConvertFromUtf16(const char* charset, const QVMIME_WCHAR* text,
                                                                  void* out, QVMIME_U32* length);

/* ---- Bodies ------------------------------------------------------------- */

/* A decoded text body (decoded into memory, or into a file) as an UTF-8 out
 * text, converted from its charset parameter by the rules of
 * QVMIMEUtilConvertTextToUtf8.
 * Errors: 6, 87, MIMEUTIL_E_NOT_TEXT (multipart, no content, or a stream),
 * file-system codes, 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetTextBody(QVMIME_HANDLE entity, char* out,
                                                             QVMIME_U32* length);
/* QVMIMEUtilGetTextBody as UTF-16. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetTextBodyW(QVMIME_HANDLE entity, QVMIME_WCHAR* out,
                                                              QVMIME_U32* length);

/* dataLength bytes of a text body labelled with charset (null or "" for
 * none) as an UTF-8 out text: none means us-ascii; 8-bit bytes in us-ascii
 * text, or text in an unknown character set, are read as UTF-8 when they are
 * well-formed UTF-8, else as windows-1252. For bodies that arrive in pieces
 * (decoded to callbacks). Errors: 87, 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilConvertTextToUtf8(const char* charset, const void* data,
                                                                   QVMIME_U32 dataLength, char* out,
                                                                   QVMIME_U32* length);

/* dataLength bytes of text with every bare LF and bare CR turned into CR LF
 * (a CR LF stays), as out bytes with a zero byte after them, for a text
 * body before it is added to a message. Errors: 87, 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilCanonicalizeText(const void* data, QVMIME_U32 dataLength,
                                                                  void* out, QVMIME_U32* length);

/* ---- Queries ------------------------------------------------------------ */

/* *isMultipart (not null) becomes 1 when the entity is multipart (has a part
 * list, even an empty one), else 0. Errors: 6, 87. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilIsMultipart(QVMIME_HANDLE entity, QVMIME_U32* isMultipart);

/* The media type and subtype in lower case, as out texts (either length
 * pointer may be null to skip it): text/plain for an entity without a
 * Content-Type or with one that has no "/".
 * Errors: 6, 87 (both null), 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetMediaType(QVMIME_HANDLE entity, char* type,
                                                              QVMIME_U32* typeLength, char* subtype,
                                                              QVMIME_U32* subtypeLength);

/* The disposition type in lower case ("inline", "attachment", ...), as an
 * out text; an empty text when the entity has no Content-Disposition.
 * Errors: 6, 87, 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetDisposition(QVMIME_HANDLE entity, char* out,
                                                                QVMIME_U32* length);

/* The Content-ID without white space and angle brackets ("part1@example"),
 * as an out text, to compare with a "cid:" reference.
 * Errors: 6, 87, MIMELIB_E_NO_HEADER, 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetContentId(QVMIME_HANDLE entity, char* out,
                                                              QVMIME_U32* length);

/* *size (not null) becomes the size of the decoded body, in memory or in a
 * file. Errors: 6, 87, MIMEUTIL_E_NOT_TEXT (multipart, no content, a
 * stream), 234 (a file of 4 GiB or more), file-system codes. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetDecodedSize(QVMIME_HANDLE entity, QVMIME_U32* size);

/* ---- Error texts -------------------------------------------------------- */

/* An English text for a code, as an UTF-8 out text: for the codes of both
 * libraries and the system codes they pass on ("file not found" for 2,
 * "the buffer is too small" for 234); "error N" for any other.
 * Errors: 87 (null length), 234. */
QVMIMEUTIL_API QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetErrorText(QVMIME_U32 code, char* out, QVMIME_U32* length);

#ifdef __cplusplus
}
#endif

#endif /* QVMIME_QVMIME_UTIL_H */
