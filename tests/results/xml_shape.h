// What libxml2 reads back from a rendering, as one line: each element as
// NAME, its attributes in order as [A=v,B=w], then ="text" or {children}.
// A document libxml2 refuses gives "not well-formed".
#ifndef SDKMGR_TEST_XML_SHAPE_H
#define SDKMGR_TEST_XML_SHAPE_H

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

namespace results_test {

// Walks the tree depth first and appends to the one string behind out, so a nested call extends
// what its parent has already written. node must not be null.
inline void shape_of(xmlNode* node, std::string* out) {
    *out += reinterpret_cast<const char*>(node->name);
    if (node->properties != nullptr) {
        *out += "[";
        for (xmlAttr* a = node->properties; a != nullptr; a = a->next) {
            // libxml2 allocates this copy, so it is freed as soon as its text has been taken. An
            // attribute with an empty value can give null here and is written as A= with nothing
            // after it.
            xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
            *out += std::string(reinterpret_cast<const char*>(a->name)) + "=" +
                    (value != nullptr ? reinterpret_cast<const char*>(value) : "");
            xmlFree(value);
            if (a->next != nullptr) *out += ",";
        }
        *out += "]";
    }
    bool elements = false;
    // One child element is enough to choose braces, and text beside it is then left out: an a
    // holding the text x and an element b gives a{b}.
    for (xmlNode* c = node->children; c != nullptr; c = c->next) elements |= c->type == XML_ELEMENT_NODE;
    if (elements) {
        *out += "{";
        bool first = true;
        for (xmlNode* c = node->children; c != nullptr; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            if (!first) *out += " ";
            first = false;
            shape_of(c, out);
        }
        *out += "}";
    } else if (node->children != nullptr) {
        xmlChar* text = xmlNodeGetContent(node);
        *out += std::string("=\"") + reinterpret_cast<const char*>(text) + "\"";
        xmlFree(text);
    }
}

inline std::string xml_shape(const std::string& xml) {
    // NOBLANKS drops whitespace-only nodes between elements, so indentation does not change the
    // shape.
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (doc == nullptr) return "not well-formed";
    std::string out;
    shape_of(xmlDocGetRootElement(doc), &out);
    xmlFreeDoc(doc);
    return out;
}

}  // namespace results_test

#endif
