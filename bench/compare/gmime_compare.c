/*
 * The GMime 3 side of the comparison: the same work as qvmime_compare, with
 * GMime's own streams and filters.
 *
 *     gmime_compare decode FILE            decode every leaf into a memory stream
 *     gmime_compare decode-files FILE DIR  decode every leaf into a file in DIR
 *     gmime_compare decode-many DATA IDX   the same for each message of a container
 *     gmime_compare encode PAYLOAD         four buffers, base64, into a memory stream
 *
 * Prints one result line (compare_common.h). The decoded streams are kept
 * until the count is printed, as qvmime keeps its decoded parts.
 */
#include <fcntl.h>
#include <gmime/gmime.h>

#include "compare_common.h"

/* Each mode ends in one timed result: the decode modes parse a message and walk its parts with
   decode_leaf, which adds to a DecodeState handed through the walk, while encode builds a
   multipart and writes it out. A DecodeState serves one message, so decode_many makes a new one
   per message and sums the totals itself. Failures leave through compare_fail, so no function
   hands an error back to its caller. The value here is the number of equal parts the payload is
   cut into. */
enum { kEncodeBuffers = 4 };

typedef struct DecodeState {
    const char* folder;        /* null: into memory */
    unsigned int files;        /* files written so far */
    unsigned long long total;  /* decoded bytes */
    unsigned long long normalised; /* the same with every CR LF as one byte, when checking */
    /* Owns the streams through its free function: releasing the array releases them all. It stays
       empty when decoding into files. */
    GPtrArray* kept;           /* the decoded streams */
} DecodeState;

/* Called by g_mime_message_foreach for each object of the message; data is the DecodeState. */
static void decode_leaf(GMimeObject* parent, GMimeObject* object, gpointer data) {
    DecodeState* state = (DecodeState*)data;
    GMimeDataWrapper* content;
    GMimeStream* target;
    ssize_t written;
    (void)parent;
    /* The walk also hands over containers such as multiparts, which have no content of their own
       to decode. */
    if (!GMIME_IS_PART(object)) return;
    content = g_mime_part_get_content((GMimePart*)object);
    if (content == NULL) return;
    if (state->folder != NULL) {
        char path[4096];
        /* The counter names the files part0, part1 and so on, and moves on here, which is why the
           read-back below uses files - 1. */
        snprintf(path, sizeof path, "%s/part%u", state->folder, state->files++);
        target = g_mime_stream_fs_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, NULL);
        if (target == NULL) compare_fail("cannot create", path);
    } else {
        target = g_mime_stream_mem_new();
    }
    /* Writing the data wrapper undoes its transfer encoding. */
    written = g_mime_data_wrapper_write_to_stream(content, target);
    if (written < 0) compare_fail("gmime_compare", "decoding a part failed");
    /* Flushed before the size is taken, so that everything written has reached the target. */
    g_mime_stream_flush(target);
    if (state->folder != NULL) {
        /* The file was opened truncated and written from its start, so the position after the last
           write is its size. */
        size_t size = (size_t)g_mime_stream_tell(target);
        state->total += size;
        /* Dropping the only reference closes the file, so the read-back below opens a finished
           one. */
        g_object_unref(target);
        if (compare_checking()) {
            char path[4096];
            unsigned char* body;
            snprintf(path, sizeof path, "%s/part%u", state->folder, state->files - 1);
            body = compare_read_file(path, &size);
            /* Each CR LF pair counts as one byte: a body of 100 bytes with 3 pairs adds 97. */
            state->normalised += size - compare_crlf_pairs(body, size);
            free(body);
        }
    } else {
        GByteArray* bytes = g_mime_stream_mem_get_byte_array((GMimeStreamMem*)target);
        state->total += bytes->len;
        if (compare_checking()) state->normalised += bytes->len - compare_crlf_pairs(bytes->data, bytes->len);
        /* The reference passes to the array, so the stream must not be released here. The decoded
           bytes stay in memory and show in the peak size. */
        g_ptr_array_add(state->kept, target);
    }
}

static GMimeMessage* parse(GMimeStream* stream) {
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, NULL);
    /* The message does not need the parser once it is built; the caller owns the message and must
       release it. */
    g_object_unref(parser);
    if (message == NULL) compare_fail("gmime_compare", "parsing failed");
    return message;
}

static int decode(const char* path, const char* folder) {
    DecodeState state;
    /* The clock starts before the file is opened, so opening, reading and parsing all count, along
       with the decoding. */
    double start = compare_now();
    GMimeStream* stream = g_mime_stream_fs_open(path, O_RDONLY, 0, NULL);
    GMimeMessage* message;
    if (stream == NULL) compare_fail("cannot open", path);
    state.folder = folder;
    state.files = 0;
    state.total = 0;
    state.normalised = 0;
    state.kept = g_ptr_array_new_with_free_func(g_object_unref);
    message = parse(stream);
    g_mime_message_foreach(message, decode_leaf, &state);
    /* The elapsed time is worked out as an argument, before compare_report runs, so printing and
       reading the peak size are not in it. The kept streams are released only afterwards. */
    compare_report(state.total, 1, compare_now() - start);
    compare_report_check(state.normalised);
    g_ptr_array_unref(state.kept);
    g_object_unref(message);
    g_object_unref(stream);
    return 0;
}

static int decode_many(const char* dataPath, const char* indexPath) {
    CompareMessages messages = compare_read_messages(dataPath, indexPath);
    unsigned long long total = 0, normalised = 0;
    /* Moves through the concatenated messages by their lengths: with lengths 500 and 300 the
       second message starts at offset 500. compare_read_messages has already made sure that the
       lengths add up to the size of the data. */
    const unsigned char* text = messages.data;
    size_t number;
    /* The container is in memory by now, so unlike in decode no file is opened on the clock. */
    double start = compare_now();
    for (number = 0; number < messages.count; ++number) {
        DecodeState state;
        /* The memory stream takes its own copy of the message's bytes, and that copy is part of
           the measured time. */
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer((const char*)text, messages.lengths[number]);
        GMimeMessage* message = parse(stream);
        state.folder = NULL;
        state.files = 0;
        state.total = 0;
        state.normalised = 0;
        state.kept = g_ptr_array_new_with_free_func(g_object_unref);
        g_mime_message_foreach(message, decode_leaf, &state);
        total += state.total;
        normalised += state.normalised;
        /* Released per message, inside the timed loop, so decoded bodies do not pile up over the
           container and the peak reflects one message at a time. */
        g_ptr_array_unref(state.kept);
        g_object_unref(message);
        g_object_unref(stream);
        text += messages.lengths[number];
    }
    compare_report(total, messages.count, compare_now() - start);
    compare_report_check(normalised);
    return 0;
}

static int encode(const char* payloadPath) {
    size_t size = 0, each;
    unsigned char* payload = compare_read_file(payloadPath, &size);
    GByteArray* buffers[kEncodeBuffers];
    GMimeMessage* message;
    GMimeMultipart* multipart;
    GMimeStream* output;
    int index;
    double start;
    /* Whole division: a payload of 10 bytes gives four buffers of 2, and the last 2 bytes are not
       encoded. The qvmime program divides in the same way, so both encode the same bytes. */
    each = size / kEncodeBuffers;
    /* The caller's buffers are handed over without a copy, as qvmime gets them. */
    for (index = 0; index < kEncodeBuffers; ++index) {
        /* Each array merely points into the one payload block, so none of them may free its data;
           the block is released once, at the end. This happens before the clock starts. */
        buffers[index] = g_byte_array_new_take(payload + (size_t)index * each, each);
    }
    start = compare_now();
    message = g_mime_message_new(TRUE);
    multipart = g_mime_multipart_new_with_subtype("mixed");
    for (index = 0; index < kEncodeBuffers; ++index) {
        GMimePart* part = g_mime_part_new_with_type("application", "octet-stream");
        GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(buffers[index]);
        GMimeDataWrapper* content;
        /* Keeps the stream from freeing the byte array, whose data lies inside the payload block. */
        g_mime_stream_mem_set_owner((GMimeStreamMem*)stream, FALSE);
        /* The default encoding says that the stream holds plain bytes. The base64 set on the part
           below is what the data is turned into when the message is written. */
        content = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
        g_mime_part_set_content(part, content);
        g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
        g_mime_multipart_add(multipart, (GMimeObject*)part);
        /* The part holds its own reference to the content, the content to the stream and the
           multipart to the part, so the local references can go. */
        g_object_unref(content);
        g_object_unref(stream);
        g_object_unref(part);
    }
    g_mime_message_set_mime_part(message, (GMimeObject*)multipart);
    g_object_unref(multipart);
    output = g_mime_stream_mem_new();
    /* The encoding takes place here: up to now the parts only refer to the payload's bytes. */
    if (g_mime_object_write_to_stream((GMimeObject*)message, NULL, output) < 0) {
        compare_fail("gmime_compare", "encoding failed");
    }
    compare_report(g_mime_stream_mem_get_byte_array((GMimeStreamMem*)output)->len, 1, compare_now() - start);
    g_object_unref(output);
    g_object_unref(message);
    /* Only after the message is gone, since its parts read from this block. */
    free(payload);
    return 0;
}

int main(int argc, char** argv) {
    /* GMime must be initialised before any of its objects is created, hence ahead of the choice of
       mode. */
    g_mime_init();
    /* argc is tested first, so argv[1] is read only when it exists. A wrong count or an unknown
       mode falls through to the usage text and exit code 1, while a failure in the work exits with
       2. */
    if (argc == 3 && strcmp(argv[1], "decode") == 0) return decode(argv[2], NULL);
    if (argc == 4 && strcmp(argv[1], "decode-files") == 0) return decode(argv[2], argv[3]);
    if (argc == 4 && strcmp(argv[1], "decode-many") == 0) return decode_many(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "encode") == 0) return encode(argv[2]);
    fprintf(stderr, "usage: gmime_compare decode FILE | decode-files FILE DIR | decode-many DATA IDX |"
                    " encode PAYLOAD\n");
    return 1;
}
