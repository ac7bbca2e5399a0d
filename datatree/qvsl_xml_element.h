// The element tree's structures, shared by its operations and the renderer.
#ifndef QVSL_XML_ELEMENT_H
#define QVSL_XML_ELEMENT_H

#include "qvsl_xml.h"

// Lengths are kept beside the texts so that rendering never measures them.
struct qvsl_xml_attribute {
    const char* name;   // both in the attribute's own block
    const char* value;
    uint32_t name_length;
    uint32_t value_length;
    uint32_t hash;  // of the name, for the element's index
    qvsl_xml_attribute* next;
    qvsl_xml_attribute* prev;
};

struct qvsl_xml_element {
    const char* name;     // in the element's own block, like the content
    const char* value;    // text, or null
    const uint8_t* data;  // binary content (NUL-terminated), or null
    uint32_t data_length;
    uint32_t name_length;
    uint32_t value_length;
    qvsl_xml_attribute* attributes;  // in the order of setting
    qvsl_xml_attribute* last_attribute;
    uint32_t attribute_count;
    // Open addressing by name, made once an element has a few attributes, so
    // that setting one costs the same however many it has.
    qvsl_xml_attribute** attribute_index;
    uint32_t index_capacity;  // a power of two, or 0
    uint32_t child_count;
    uint32_t child_capacity;
    qvsl_xml_element** children;
};

#endif
