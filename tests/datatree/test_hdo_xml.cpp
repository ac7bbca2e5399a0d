// The data tree to and from XML, and copying.
#include <cstring>
#include <functional>
#include <string>

#include "hdo_test_support.h"

namespace {

using namespace hdotest;

class HdoXmlTest : public HdoTest {};

// One element with 400,000 attributes, read, copied and written: with a map
// of 16 buckets that never grows, reading alone would take some ten minutes
// (the time grows with the square of the count), far past the suite's
// time-out. The last of a name set twice wins, in its new place.
TEST_F(HdoXmlTest, ManyAttributesAreReadCopiedAndWritten) {
    constexpr uint32_t kAttributes = 400000;
    std::string xml = "<R";
    for (uint32_t i = 0; i < kAttributes; ++i) xml += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    xml += " A0=\"again\"><V";
    for (uint32_t i = 0; i < kAttributes; ++i) xml += " v" + std::to_string(i) + "=\"&amp;\"";
    xml += ">text</V></R>";
    node_ptr root = from_xml(xml);
    uint32_t count = 0;
    ASSERT_EQ(qvsl_hdo_attribute_count(root.get(), &count), 0u);
    EXPECT_EQ(count, kAttributes);
    const char* name = nullptr;
    const char* text = nullptr;
    ASSERT_EQ(qvsl_hdo_attribute_get_by_index(root.get(), kAttributes - 1, &name, &text), 0u);
    EXPECT_STREQ(name, "a0");
    EXPECT_STREQ(text, "again");
    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_value_get(root.get(), "V", 0, &value), 0u);
    value_ptr held(value);
    ASSERT_EQ(qvsl_hdo_value_attribute_count(value, &count), 0u);
    EXPECT_EQ(count, kAttributes);
    ASSERT_EQ(qvsl_hdo_value_attribute_get(value, "V399999", &text), 0u);
    EXPECT_STREQ(text, "&");

    hdo_node* copy = nullptr;
    ASSERT_EQ(qvsl_hdo_clone(root.get(), &copy, 1), 0u);
    node_ptr clone(copy);
    ASSERT_EQ(qvsl_hdo_attribute_count(copy, &count), 0u);
    EXPECT_EQ(count, kAttributes);
    EXPECT_EQ(to_xml(copy), to_xml(root.get()));
}

TEST_F(HdoXmlTest, ElementsWithTextBecomeValues) {
    std::string root_name;
    node_ptr root = from_xml("<?xml version=\"1.0\"?>\n<RESPONSE><CODE>0</CODE><ALBUM><TITLE>A</TITLE></ALBUM></RESPONSE>",
                             &root_name);
    EXPECT_EQ(root_name, "RESPONSE");
    EXPECT_EQ(dump(root.get()), "{ v:CODE=0 c:ALBUM{ v:TITLE=A } }");
    EXPECT_EQ(value_text(root.get(), "CODE"), "0");
    EXPECT_EQ(value_text(child(root.get(), "ALBUM").get(), "TITLE"), "A");
}

TEST_F(HdoXmlTest, Mapping) {
    struct row {
        const char* xml;
        const char* tree;
    };
    const row rows[] = {
        // attributes of the root, of a value and of an empty node
        {"<R a=\"1\" b=\"2\"><V L=\"eng\">text</V><E K=\"v\"/><F></F></R>",
         "{ @a=1 @b=2 v:V=text @L=eng c:E{ @K=v } c:F{ } }"},
        // siblings of one name keep document order; white space between elements is nothing
        {"<R>\n  <T>one</T>\n  <T>two</T>\n  <N>\n    <T>three</T>\n  </N>\n</R>", "{ v:T=one v:T=two c:N{ v:T=three } }"},
        // entities are decoded in texts and attribute values
        {"<R a=\"&lt;&amp;&gt;\"><T>Tom &amp; Jerry &#65;&#x42;</T></R>", "{ @a=<&> v:T=Tom & Jerry AB }"},
        // an empty root and an attribute without a value
        {"<R/>", "{ }"},
        {"<R a=\"\"><C/></R>", "{ @a= c:C{ } }"},
        // nested nodes with their attributes
        {"<R><A x=\"1\"><B y=\"2\"><C>c</C></B></A></R>", "{ c:A{ @x=1 c:B{ @y=2 v:C=c } } }"},
    };
    for (const row& r : rows) {
        node_ptr root = from_xml(r.xml);
        EXPECT_EQ(dump(root.get()), r.tree) << r.xml;
        EXPECT_EQ(check_counts(root.get()), 1u);
    }
}

TEST_F(HdoXmlTest, BadDocumentsGiveNoTree) {
    qvsl_test::error_capture errors({QVSL_PKG_HDO});
    hdo_node* node = nullptr;
    EXPECT_EQ(qvsl_hdo_from_xml("<R><A>x</B></R>", &node, nullptr), kXmlSyntax);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(qvsl_hdo_from_xml("<R><A>", &node, nullptr), 0x900C0122u);
    EXPECT_EQ(qvsl_hdo_from_xml("", &node, nullptr), 0x900C0001u);
    // A name written as an empty quoted value is no name.
    EXPECT_EQ(qvsl_hdo_from_xml("<A \"\"=\"1\"/>", &node, nullptr), kTableInvalidArg);
    EXPECT_EQ(qvsl_hdo_from_xml(nullptr, &node, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_hdo_from_xml("<R/>", nullptr, nullptr), kInvalidArg);
    EXPECT_EQ(node, nullptr);
}

TEST_F(HdoXmlTest, WritingPutsValuesBeforeChildren) {
    node_ptr root = make_node();
    node_ptr album = make_node();
    ASSERT_EQ(qvsl_hdo_child_add(root.get(), "ALBUM", album.get(), 0), 0u);
    ASSERT_EQ(qvsl_hdo_value_add_text(album.get(), "TITLE", "A", 0, nullptr), 0u);
    ASSERT_EQ(qvsl_hdo_value_add_text(root.get(), "CODE", "0", 0, nullptr), 0u);
    ASSERT_EQ(qvsl_hdo_value_add_text(root.get(), "SECRET", "x", QVSL_HDO_FLAG_HIDDEN, nullptr), 0u);
    node_ptr hidden = make_node();
    ASSERT_EQ(qvsl_hdo_child_add(root.get(), "H", hidden.get(), QVSL_HDO_FLAG_HIDDEN), 0u);
    ASSERT_EQ(qvsl_hdo_value_add_text(root.get(), "EMPTY", nullptr, 0, nullptr), 0u);
    ASSERT_EQ(qvsl_hdo_value_add_empty(root.get(), "NONE", 0, nullptr), 0u);
    ASSERT_EQ(qvsl_hdo_attribute_set(root.get(), "ID", "a<\"b\">&"), 0u);
    EXPECT_EQ(to_xml(root.get(), "RESPONSE"),
              "<RESPONSE ID=\"a&lt;&quot;b&quot;&gt;&amp;\"><CODE>0</CODE><EMPTY/><ALBUM><TITLE>A</TITLE></ALBUM></RESPONSE>");
    EXPECT_EQ(to_xml(root.get(), "RESPONSE", true, true),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
              "<RESPONSE ID=\"a&lt;&quot;b&quot;&gt;&amp;\">\n"
              "  <CODE>0</CODE>\n"
              "  <EMPTY/>\n"
              "  <ALBUM>\n"
              "    <TITLE>A</TITLE>\n"
              "  </ALBUM>\n"
              "</RESPONSE>\n");
    expect_written_as_elements(root.get(), "RESPONSE");
    char* text = nullptr;
    EXPECT_EQ(qvsl_hdo_to_xml(root.get(), "", 0, 0, &text), kInvalidArg);
    EXPECT_EQ(qvsl_hdo_to_xml(root.get(), "R", 0, 0, nullptr), kInvalidArg);
}

TEST_F(HdoXmlTest, IntegerAndBinaryValuesAreWritten) {
    // The system's own operations give values text only; the writer also
    // knows the other types, which records may carry.
    node_ptr root = make_node();
    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_value_add_empty(root.get(), "I", 0, &value), 0u);
    value->data->type = QVSL_HDO_VALUE_INTEGER;
    value->data->integer = -1;
    ASSERT_EQ(qvsl_hdo_value_release(value), 0u);
    ASSERT_EQ(qvsl_hdo_value_add_empty(root.get(), "B", 0, &value), 0u);
    static char bytes[] = "a]]>b";
    value->data->type = QVSL_HDO_VALUE_CUSTOM;  // not written, and its content is not freed
    value->data->content = bytes;
    ASSERT_EQ(qvsl_hdo_value_release(value), 0u);
    auto* block = static_cast<char*>(qvsl_memory_alloc(5));
    std::memcpy(block, "x]]>y", 5);
    ASSERT_EQ(qvsl_hdo_value_add_empty(root.get(), "D", 0, &value), 0u);
    value->data->type = QVSL_HDO_VALUE_BINARY;
    value->data->content = block;
    value->data->size = 5;
    ASSERT_EQ(qvsl_hdo_value_release(value), 0u);
    EXPECT_EQ(to_xml(root.get()), "<R><I>4294967295</I><D><![CDATA[x]]]]><![CDATA[>y]]></D></R>");
    expect_written_as_elements(root.get(), "R");
}

TEST_F(HdoXmlTest, RenderingIsDeterministicAndSurvivesAClone) {
    const std::string xml =
        "<R z=\"1\" a=\"2\" m=\"3\" q=\"4\" b=\"5\"><V k=\"1\" c=\"2\" x=\"3\">v</V><N y=\"1\" d=\"2\"><W>w</W></N></R>";
    node_ptr root = from_xml(xml);
    EXPECT_EQ(to_xml(root.get()), xml);
    hdo_node* copy = nullptr;
    ASSERT_EQ(qvsl_hdo_clone(root.get(), &copy, 1), 0u);
    node_ptr clone(copy);
    EXPECT_EQ(to_xml(copy), xml);  // attributes keep their order in a copy
    EXPECT_EQ(to_xml(copy), to_xml(copy));
}

TEST_F(HdoXmlTest, CopyAgainstClone) {
    node_ptr source = from_xml("<R a=\"1\"><V>v</V><N><W>w</W></N></R>");
    ASSERT_EQ(qvsl_hdo_value_add_text(source.get(), "H", "hidden", QVSL_HDO_FLAG_HIDDEN, nullptr), 0u);
    node_ptr hidden = make_node();
    ASSERT_EQ(qvsl_hdo_child_add(source.get(), "HN", hidden.get(), QVSL_HDO_FLAG_HIDDEN), 0u);

    hdo_node* shallow = nullptr;
    ASSERT_EQ(qvsl_hdo_clone(source.get(), &shallow, 0), 0u);
    node_ptr s(shallow);
    EXPECT_EQ(dump(shallow), "{ v:V=v }");
    hdo_node* deep = nullptr;
    ASSERT_EQ(qvsl_hdo_clone(source.get(), &deep, 1), 0u);
    node_ptr d(deep);
    EXPECT_EQ(dump(deep), "{ @a=1 v:V=v c:N{ v:W=w } }");
    EXPECT_EQ(check_counts(deep), 1u);

    // Into an existing target: values are added, attributes replaced.
    node_ptr target = from_xml("<T b=\"2\"><V>mine</V></T>");
    ASSERT_EQ(qvsl_hdo_copy_contents(source.get(), target.get(), 1), 0u);
    EXPECT_EQ(dump(target.get()), "{ @a=1 v:V=mine v:V=v c:N{ v:W=w } }");
    // A node copied into its own subtree takes what it held before.
    node_ptr n = child(target.get(), "N");
    ASSERT_EQ(qvsl_hdo_copy_contents(target.get(), n.get(), 1), 0u);
    EXPECT_EQ(dump(target.get()),
              "{ @a=1 v:V=mine v:V=v c:N{ @a=1 v:W=w v:V=mine v:V=v c:N{ v:W=w } } }");
    EXPECT_EQ(check_counts(target.get()), 2u);
    EXPECT_EQ(qvsl_hdo_clone(source.get(), nullptr, 1), kInvalidArg);
}

TEST_F(HdoXmlTest, ReleasingCopiesAndSourcesInAnyOrder) {
    // Records are shared: each tree's release drops only its own references.
    for (int order = 0; order < 2; ++order) {
        hdo_node* source = nullptr;
        ASSERT_EQ(qvsl_hdo_from_xml("<R><a>1</a><N><b>2</b></N></R>", &source, nullptr), 0u);
        hdo_node* copy = nullptr;
        ASSERT_EQ(qvsl_hdo_clone(source, &copy, 1), 0u);
        hdo_value* value = nullptr;
        ASSERT_EQ(qvsl_hdo_value_get(copy, "a", 0, &value), 0u);
        EXPECT_EQ(value->data->references, 3u);
        ASSERT_EQ(qvsl_hdo_release(order == 0 ? source : copy), 0u);
        ASSERT_EQ(qvsl_hdo_release(order == 0 ? copy : source), 0u);
        const char* text = nullptr;
        ASSERT_EQ(qvsl_hdo_value_get_text(value, &text), 0u);  // the handle keeps record and node
        EXPECT_STREQ(text, "1");
        ASSERT_EQ(qvsl_hdo_value_release(value), 0u);
    }
}

// A tree read from XML keeps its parts in memory of its own: a subtree
// taken out, a record added to another tree and a handle on a value each
// outlive the tree, and the parts take new entries after it was read.
TEST_F(HdoXmlTest, PartsOfATreeReadFromXmlOutliveIt) {
    hdo_node* source = nullptr;
    ASSERT_EQ(qvsl_hdo_from_xml("<R><a x=\"1\">one</a><N k=\"v\"><b>two</b><M><c>three</c></M></N></R>", &source,
                                nullptr),
              0u);
    hdo_node* taken = nullptr;
    ASSERT_EQ(qvsl_hdo_child_remove(source, "N", 0, &taken), 0u);
    node_ptr subtree(taken);
    ASSERT_EQ(qvsl_hdo_value_add_text(taken, "d", "four", 0, nullptr), 0u);
    ASSERT_EQ(qvsl_hdo_attribute_set(taken, "k2", "w"), 0u);

    node_ptr other = make_node();
    hdo_value* a = nullptr;
    ASSERT_EQ(qvsl_hdo_value_get(source, "a", 0, &a), 0u);
    value_ptr held(a);
    ASSERT_EQ(qvsl_hdo_value_add(other.get(), "a", a), 0u);
    ASSERT_EQ(qvsl_hdo_release(source), 0u);  // the last reference on the rest of the tree

    EXPECT_EQ(dump(taken), "{ @k=v @k2=w v:b=two v:d=four c:M{ v:c=three } }");
    EXPECT_EQ(dump(other.get()), "{ v:a=one @x=1 }");
    const char* text = nullptr;
    ASSERT_EQ(qvsl_hdo_value_get_text(a, &text), 0u);
    EXPECT_STREQ(text, "one");
}

// A value read from XML shares its block with its table entry and names
// itself by the entry's key: taken out of its node, changed and outliving
// its tree, it keeps its own name, text and attributes.
TEST_F(HdoXmlTest, AValueTakenOutOfATreeReadFromXmlKeepsItsName) {
    hdo_node* source = nullptr;
    ASSERT_EQ(qvsl_hdo_from_xml("<R><first_of_all x=\"1\">one &amp; two</first_of_all><b>2</b></R>", &source, nullptr),
              0u);
    hdo_value* taken = nullptr;
    ASSERT_EQ(qvsl_hdo_value_take(source, "FIRST_OF_ALL", 0, &taken), 0u);
    value_ptr held(taken);
    EXPECT_EQ(dump(source), "{ v:b=2 }");
    ASSERT_EQ(qvsl_hdo_value_add_text(source, "c", "3", 0, nullptr), 0u);  // a new entry after the taken one went
    ASSERT_EQ(qvsl_hdo_release(source), 0u);                              // the tree goes; the value stays

    const char* name = nullptr;
    const char* text = nullptr;
    ASSERT_EQ(qvsl_hdo_value_get_name(taken, &name), 0u);
    EXPECT_STREQ(name, "first_of_all");
    ASSERT_EQ(qvsl_hdo_value_get_text(taken, &text), 0u);
    EXPECT_STREQ(text, "one & two");
    ASSERT_EQ(qvsl_hdo_value_set_text(taken, "changed"), 0u);
    ASSERT_EQ(qvsl_hdo_value_get_text(taken, &text), 0u);
    EXPECT_STREQ(text, "changed");
    ASSERT_EQ(qvsl_hdo_value_attribute_get(taken, "x", &text), 0u);
    EXPECT_STREQ(text, "1");
    ASSERT_EQ(qvsl_hdo_value_get_name(taken, &name), 0u);
    EXPECT_STREQ(name, "first_of_all");
}

// A reference to character 0 ends a text or an attribute value where it
// stands, so what is written back is what a reader of the C string sees.
TEST_F(HdoXmlTest, AReferenceToCharacterZeroEndsTheText) {
    hdo_node* node = nullptr;
    ASSERT_EQ(qvsl_hdo_from_xml("<R k=\"u&#0;w\"><a v=\"x&#x0;y\">p&#0;q</a></R>", &node, nullptr), 0u);
    node_ptr tree(node);
    EXPECT_EQ(dump(node), "{ @k=u v:a=p @v=x }");
    char* text = nullptr;
    ASSERT_EQ(qvsl_hdo_to_xml(node, "R", 0, 0, &text), 0u);
    EXPECT_STREQ(text, "<R k=\"u\"><a v=\"x\">p</a></R>");
    EXPECT_EQ(qvsl_hdo_free_text(text), 0u);
}

// An attribute set again keeps its last text in the place of the last
// setting, whatever the length of its name, and names differ in case only.
TEST_F(HdoXmlTest, AnAttributeSetTwiceKeepsItsLastText) {
    for (const size_t length : {size_t{1}, size_t{65534}, size_t{65535}, size_t{70000}}) {
        const std::string name(length, 'n');
        const std::string upper(length, 'N');
        const std::string longer = name + "n";
        node_ptr root = from_xml("<R " + name + "=\"1\" " + longer + "=\"x\" " + upper + "=\"2\"><V " + name +
                                 "=\"3\" " + upper + "=\"4\">t</V></R>");
        uint32_t count = 0;
        ASSERT_EQ(qvsl_hdo_attribute_count(root.get(), &count), 0u);
        EXPECT_EQ(count, 2u) << length;
        const char* key = nullptr;
        const char* text = nullptr;
        ASSERT_EQ(qvsl_hdo_attribute_get_by_index(root.get(), 1, &key, &text), 0u);
        EXPECT_TRUE(name == key) << length;  // the first spelling stays
        EXPECT_STREQ(text, "2");
        ASSERT_EQ(qvsl_hdo_attribute_get(root.get(), longer.c_str(), &text), 0u);
        EXPECT_STREQ(text, "x");
        hdo_value* value = nullptr;
        ASSERT_EQ(qvsl_hdo_value_get(root.get(), "V", 0, &value), 0u);
        value_ptr held(value);
        ASSERT_EQ(qvsl_hdo_value_attribute_count(value, &count), 0u);
        EXPECT_EQ(count, 1u) << length;
        ASSERT_EQ(qvsl_hdo_value_attribute_get(value, name.c_str(), &text), 0u);
        EXPECT_STREQ(text, "4");
    }
}

// A value read from XML shares its block with its table entry and names
// itself by the entry's key. Whichever way its entry goes (the value taken,
// replaced, cleared, copied on write, or freed with its tree), the record
// keeps name, text and attributes for whoever still holds it, here a tree
// that outlives the one it was read into (the memory checker run over this
// test sees a block read after it went, or never freed).
TEST_F(HdoXmlTest, AValueReadFromXmlOutlivesItsEntryWhicheverWayTheEntryGoes) {
    struct row {
        const char* how;
        std::function<void(hdo_node* source, hdo_value* held, node_ptr& copy)> act;
        const char* source_after;  // before it is released
        const char* moved;         // the held record, added to another tree
        const char* copy_after;    // the copy of the source, if one was made
    };
    const row rows[] = {
        {"freed with its tree", [](hdo_node*, hdo_value*, node_ptr&) {},
         "{ v:first_of_all=one & two @x=1 v:b=2 c:N{ v:c=3 } }", "{ v:moved=one & two @x=1 }", ""},
        {"taken", [](hdo_node* source, hdo_value*, node_ptr&) {
             EXPECT_EQ(qvsl_hdo_value_take(source, "FIRST_OF_ALL", 0, nullptr), 0u);
         },
         "{ v:b=2 c:N{ v:c=3 } }", "{ v:moved=one & two @x=1 }", ""},
        {"replaced", [](hdo_node* source, hdo_value*, node_ptr&) {
             EXPECT_EQ(qvsl_hdo_value_add_text(source, "first_of_all", "new", QVSL_HDO_FLAG_REPLACE, nullptr), 0u);
         },
         "{ v:b=2 v:first_of_all=new c:N{ v:c=3 } }", "{ v:moved=one & two @x=1 }", ""},
        {"cleared", [](hdo_node* source, hdo_value*, node_ptr&) { EXPECT_EQ(qvsl_hdo_clear(source), 0u); },
         "{ }", "{ v:moved=one & two @x=1 }", ""},
        {"changed in place", [](hdo_node*, hdo_value* held, node_ptr&) {
             EXPECT_EQ(qvsl_hdo_value_set_text(held, "changed"), 0u);
             EXPECT_EQ(qvsl_hdo_value_attribute_set(held, "y", "2"), 0u);
         },
         "{ v:first_of_all=changed @x=1 @y=2 v:b=2 c:N{ v:c=3 } }", "{ v:moved=changed @x=1 @y=2 }", ""},
        {"copied on write", [](hdo_node* source, hdo_value* held, node_ptr& copy) {
             hdo_node* clone = nullptr;
             EXPECT_EQ(qvsl_hdo_clone(source, &clone, 1), 0u);
             copy.reset(clone);
             EXPECT_EQ(qvsl_hdo_value_set_text(held, "changed"), 0u);  // the source gets a record of its own
         },
         "{ v:b=2 v:first_of_all=changed @x=1 c:N{ v:c=3 } }", "{ v:moved=changed @x=1 }",
         "{ v:first_of_all=one & two @x=1 v:b=2 c:N{ v:c=3 } }"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.how);
        hdo_node* source = nullptr;
        ASSERT_EQ(qvsl_hdo_from_xml("<R><first_of_all x=\"1\">one &amp; two</first_of_all><b>2</b><N><c>3</c></N></R>",
                                    &source, nullptr),
                  0u);
        hdo_value* held = nullptr;
        ASSERT_EQ(qvsl_hdo_value_get(source, "first_of_all", 0, &held), 0u);
        EXPECT_EQ(held->data->references, 2u);  // the table's and the handle's
        node_ptr copy;
        r.act(source, held, copy);
        EXPECT_EQ(dump(source), r.source_after);
        node_ptr other = make_node();
        ASSERT_EQ(qvsl_hdo_value_add(other.get(), "moved", held), 0u);
        ASSERT_EQ(qvsl_hdo_value_release(held), 0u);
        ASSERT_EQ(qvsl_hdo_release(source), 0u);  // the tree goes; what others hold stays

        EXPECT_EQ(dump(other.get()), r.moved);
        hdo_value* moved = nullptr;
        ASSERT_EQ(qvsl_hdo_value_get(other.get(), "moved", 0, &moved), 0u);
        value_ptr moved_held(moved);
        EXPECT_EQ(moved->data->references, 2u);
        const char* name = nullptr;
        ASSERT_EQ(qvsl_hdo_value_get_name(moved, &name), 0u);
        EXPECT_STREQ(name, "first_of_all");
        if (copy) {
            EXPECT_EQ(dump(copy.get()), r.copy_after);
            hdo_value* kept = nullptr;
            ASSERT_EQ(qvsl_hdo_value_get(copy.get(), "first_of_all", 0, &kept), 0u);
            value_ptr kept_held(kept);
            ASSERT_EQ(qvsl_hdo_value_get_name(kept, &name), 0u);
            EXPECT_STREQ(name, "first_of_all");
        }
    }
}

}  // namespace
