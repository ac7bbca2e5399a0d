/* The XML package (package 12, "MicroXML"): a small XML reader and writer for
 * the documents the system exchanges with its service and stores.
 *
 * - Element trees are built by the system and rendered to text.
 * - The event parser reads a document and reports start tags, attributes,
 *   texts and end tags to a callback; texts point into the document, raw
 *   (entities are decoded by the consumer with qvsl_xml_unescape).
 *
 * The parser reads a deliberately small subset of XML: no comments, CDATA
 * sections, DOCTYPE, processing instructions other than a leading
 * "<?xml ... ?>", single-quoted values or names beyond [A-Za-z0-9_].
 * Elements nest at most QVSL_XML_MAX_DEPTH deep. */
#ifndef QVSL_XML_H
#define QVSL_XML_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

typedef struct qvsl_xml_element qvsl_xml_element;
typedef struct qvsl_xml_attribute qvsl_xml_attribute;

/* Deepest element nesting the parser accepts (the root is level 1); a deeper
 * element is refused with 0x900C0124 rather than parsed without bound. */
#define QVSL_XML_MAX_DEPTH 256u

/* Parser events. The pairs point into the document and are not terminated. */
enum qvsl_xml_event {
    QVSL_XML_EVENT_START = 1,     /* ("<", 1), (element name) */
    QVSL_XML_EVENT_ATTRIBUTE = 2, /* (name), (value as written; NULL and 0 when empty) */
    QVSL_XML_EVENT_TEXT = 3,      /* (text as written), (NULL, 0) */
    QVSL_XML_EVENT_END = 4        /* (element name), ("/>", 2) or (">", 1) */
};

/* Any non-zero answer stops the parse and becomes its result. */
typedef qvsl_error_code (*qvsl_xml_event_fn)(uint32_t event, void* data, const char* first,
                                             uint32_t first_length, const char* second,
                                             uint32_t second_length);

/* Life cycle: holds references on the memory, string and time packages. */
QVSL_MUST_USE qvsl_error_code qvsl_xml_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_xml_shutdown(void);
uint32_t qvsl_xml_init_count(void);

/* Element tree. Each element keeps its name and its text or data in one
 * block. A null or empty text makes an element without text; a data length
 * of 0 makes one without data. NULL when the name is missing or empty, the
 * data pointer is missing for a non-zero length, or memory runs out. */
qvsl_xml_element* qvsl_xml_element_create(const char* name, const char* text);
qvsl_xml_element* qvsl_xml_element_create_data(const char* name, const void* data, uint32_t length);
/* Frees the element, its attributes and all its descendants; NULL is ignored. */
qvsl_error_code qvsl_xml_element_free(qvsl_xml_element* element);
const char* qvsl_xml_element_get_value(const qvsl_xml_element* element);

uint32_t qvsl_xml_attribute_count(const qvsl_xml_element* element);
/* Replaces an attribute of the same name (it moves to the end of the list);
 * a null or empty value removes it. On failure the element is unchanged. */
QVSL_MUST_USE qvsl_error_code qvsl_xml_attribute_set(qvsl_xml_element* element, const char* name, const char* value);

uint32_t qvsl_xml_child_count(const qvsl_xml_element* element);
/* The parent takes ownership of the child, except on failure. */
QVSL_MUST_USE qvsl_error_code qvsl_xml_child_append(qvsl_xml_element* parent, qvsl_xml_element* child);

/* Parses a NUL-terminated document (0x900C0007 before initialize). */
QVSL_MUST_USE qvsl_error_code qvsl_xml_parse_str(const char* document, qvsl_xml_event_fn callback, void* data);

/* Decodes the five named entities and numeric character references of
 * text[0..length). With *capacity 0 a buffer of length + 1 bytes is allocated
 * into *buffer (free it with qvsl_xml_free) and *capacity receives the decoded
 * length; otherwise *buffer must hold length + 1 bytes (0x900C0008 if
 * *capacity says it does not). The output is NUL-terminated. */
QVSL_MUST_USE qvsl_error_code qvsl_xml_unescape(const char* text, uint32_t length, char** buffer, uint32_t* capacity);

/* Renders the tree as a NUL-terminated document allocated to its exact size;
 * NULL before initialize, without an element, or when memory runs out. */
char* qvsl_xml_render(const qvsl_xml_element* element, uint8_t prolog, uint8_t indent, uint8_t newline);

/* Frees memory handed out by this package; NULL is ignored. */
qvsl_error_code qvsl_xml_free(void* pointer);

QVSDK_EXTERN_C_END

#ifdef __cplusplus
// The work behind the entry points, without their initialization checks,
// error reports and timing records.
namespace qvsl::xml {

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_MICROXML, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_MICROXML, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNoData = QVSL_MAKE_WARNING(QVSL_PKG_MICROXML, QVSL_CODE_NOT_FOUND);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_MICROXML, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kBufferTooSmall = QVSL_MAKE_ERROR(QVSL_PKG_MICROXML, 0x008);
constexpr qvsl_error_code kSyntaxError = QVSL_MAKE_ERROR(QVSL_PKG_MICROXML, 0x120);
constexpr qvsl_error_code kIllegalCharacter = QVSL_MAKE_ERROR(QVSL_PKG_MICROXML, 0x121);
constexpr qvsl_error_code kUnexpectedEnd = QVSL_MAKE_ERROR(QVSL_PKG_MICROXML, 0x122);
constexpr qvsl_error_code kTooDeep = QVSL_MAKE_ERROR(QVSL_PKG_MICROXML, 0x124);

// Parses document[0..length); 0x900C0001 for a missing document, length or callback.
QVSL_MUST_USE qvsl_error_code parse(const char* document, uint32_t length, qvsl_xml_event_fn callback, void* data);

QVSL_MUST_USE qvsl_error_code unescape(const char* text, uint32_t length, char** buffer, uint32_t* capacity);
// Decodes text[0..length) into out (room for length + 1 bytes: decoding
// never lengthens), terminated; answers the length of the decoded text up
// to its first NUL (a reference to character 0 ends it, as for any text
// read as a C string).
uint32_t decode_into(const char* text, uint32_t length, char* out);

struct render_flags {
    bool prolog;
    bool indent;
    bool newline;
};
// The document and its length without the NUL; NULL when memory runs out.
char* render(const qvsl_xml_element& element, render_flags flags, uint32_t* out_length);

// The element's data and its length; the warning 0x100C0003 when it has none.
QVSL_MUST_USE qvsl_error_code element_data(const qvsl_xml_element& element, const uint8_t** data, uint32_t* length);

}  // namespace qvsl::xml
#endif

#endif
