// The renderer: an element tree written as text.
#include "qvsl_xml_element.h"
#include "qvsl_xml_writer.h"

namespace {

using namespace qvsl::xml;

// ---- Renderer ----------------------------------------------------------------

using qvsl::xml::writer;

// Writes a tree depth first into one writer: start tag with attributes, then text or data, then
// the children by recursion, then the end tag. The public render puts the optional prolog in front
// and takes the finished text from the writer.
void render_element(writer& out, const qvsl_xml_element& element, uint32_t depth, bool inline_child,
                    render_flags flags) {
    const bool has_children = element.child_count != 0;
    // Such an element closes itself with "/>", after any attributes.
    const bool empty = !has_children && element.value == nullptr && element.data == nullptr;
    // The root starts at the margin, and a child that follows text must not gain white space in
    // front of it.
    if (flags.indent && depth > 0 && !inline_child) out.indent(depth);
    out.append("<");
    out.append(element.name, element.name_length);
    for (const qvsl_xml_attribute* a = element.attributes; a != nullptr; a = a->next) {
        out.append(" ");
        out.append(a->name, a->name_length);
        out.append("=\"");
        out.append_escaped(a->value, a->value_length);
        out.append("\"");
    }
    if (empty) {
        out.append("/>");
    } else {
        out.append(">");
        if (element.value != nullptr) {
            out.append_escaped(element.value, element.value_length);
        } else if (element.data != nullptr) {
            out.append_data(element.data, element.data_length);
        } else if (flags.newline) {
            // Reached only with children and no content, so the first child starts on its own
            // line.
            out.append("\n");
        }
        if (has_children) {
            // After a text or data the first child follows it on the same line.
            const bool first_inline = element.value != nullptr || element.data != nullptr;
            // With newline but not indent, "a" holding the text "x" and an empty child "b" gives
            // <a>x<b/>, a line break, then </a>.
            for (uint32_t i = 0; i < element.child_count; ++i)
                render_element(out, *element.children[i], depth + 1, i == 0 && first_inline, flags);
            if (flags.indent) out.indent(depth);
        }
        out.append("</");
        out.append(element.name, element.name_length);
        out.append(">");
    }
    if (flags.newline) out.append("\n");
}

}  // namespace

namespace qvsl::xml {

char* render(const qvsl_xml_element& element, render_flags flags, uint32_t* out_length) {
    writer out;
    if (flags.prolog) {
        out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
        if (flags.newline) out.append("\n");
    }
    render_element(out, element, 0, false, flags);
    // The appends report nothing, so a null here is the only sign that memory ran out.
    return out.finish(out_length);
}
}  // namespace qvsl::xml
