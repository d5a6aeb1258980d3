// Parsing, XPath and serialising whole documents.
#include "DOMXMLDocument.h"
#include "DOMXMLElement.h"

#include <gtest/gtest.h>

namespace {

// Checks DOMXMLDocument from start to finish: parsing raw bytes into a document, reading it by
// XPath, building one from an element and serialising it. parse wraps initWithData with options 0.
// names and values flatten a node list into plain QStringLists, so each expectation compares
// lists. Config is a shared input whose indentation and empty fr element show how blank text and
// empty values come out. Every test builds its own document, so no test depends on another's
// state.
std::unique_ptr<DOMXMLDocument> parse(const char* text, VNError* error = nullptr)
{
    return DOMXMLDocument::initWithData(QByteArray(text), 0, error);
}

QStringList names(const DOMXMLNodeList& nodes)
{
    QStringList result;
    for (const DOMXMLNodePtr& node : nodes)
        result << node->name();
    return result;
}

QStringList values(const DOMXMLNodeList& nodes)
{
    QStringList result;
    for (const DOMXMLNodePtr& node : nodes)
        result << node->stringValue();
    return result;
}

const char* const Config = R"(<?xml version="1.0" encoding="UTF-8"?>
<config>
    <version>2.1</version>
    <whats_new>
        <en>New</en>
        <default>Hello</default>
        <fr></fr>
    </whats_new>
</config>
)";

} // namespace

TEST(DOMXMLDocument, MalformedOrEmptyDataFailsWithCodeMinusOne)
{
    // The inputs are empty, whitespace only, unclosed, mismatched, not markup, carrying a
    // duplicate attribute, or a declaration with no root. Each must give a null document and the
    // same error: DOMXMLErrorDomain, code -1 and no user info, so the error does not tell the
    // causes apart.
    for (const char* text : { "", "   ", "<a>", "<a></b>", "plain text", "<a x='1' x='2'/>", "<?xml version='1.0'?>" }) {
        SCOPED_TRACE(text);
        VNError error;
        EXPECT_EQ(parse(text, &error), nullptr);
        EXPECT_EQ(error.domain, QString::fromLatin1(DOMXMLErrorDomain));
        EXPECT_EQ(error.code, -1);
        EXPECT_TRUE(error.userInfo.isEmpty());
    }
}

TEST(DOMXMLDocument, SuccessClearsTheErrorAndDropsBlankText)
{
    // Seeding the error with a stale domain and code 5 shows that a successful parse resets it to
    // an empty domain and code 0 rather than leaving it alone.
    VNError error = VNError::make("stale", 5);
    auto document = parse(Config, &error);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(error.domain.isEmpty());
    EXPECT_EQ(error.code, 0);

    DOMXMLElementPtr root = document->rootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), "config");
    // The whitespace between Config's tags is not kept as text children, so the root holds exactly
    // the two elements.
    EXPECT_EQ(names(root->children()), QStringList({ "version", "whats_new" }));
}

TEST(DOMXMLDocument, ConfigurationReadByXPath)
{
    auto document = parse(Config);
    ASSERT_NE(document, nullptr);

    auto version = document->nodesForXPath("//config/version");
    ASSERT_TRUE(version);
    EXPECT_EQ(values(*version), QStringList({ "2.1" }));

    auto whatsNew = document->nodesForXPath("//config/whats_new");
    // Exactly one match is required so that first() below is the whats_new element.
    ASSERT_TRUE(whatsNew && whatsNew->size() == 1);
    const DOMXMLNodeList entries = whatsNew->first()->children();
    EXPECT_EQ(names(entries), QStringList({ "en", "default", "fr" }));
    // The empty fr element gives an empty string, not a missing entry, so the list keeps three
    // items in document order.
    EXPECT_EQ(values(entries), QStringList({ "New", "Hello", "" }));

    // A path that matches nothing still returns a list, only an empty one; a null result is
    // reserved for failures.
    auto missing = document->nodesForXPath("//config/nothing");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isEmpty());
}

TEST(DOMXMLDocument, XPathResultsThatAreNoNodesGiveEmptyLists)
{
    auto document = parse("<r><a/><a/></r>");
    // These evaluate to a number, a string and a boolean. nodesForXPath gives an empty list for
    // each instead of failing, so such values cannot be read through it.
    for (const char* expression : { "count(//a)", "string(/r)", "1 = 1" }) {
        SCOPED_TRACE(expression);
        VNError error;
        auto nodes = document->nodesForXPath(expression, &error);
        ASSERT_TRUE(nodes);
        EXPECT_TRUE(nodes->isEmpty());
    }
}

TEST(DOMXMLDocument, BrokenXPathReportsLibxmlCodeAndExpression)
{
    auto document = parse("<r/>");
    // A syntax error, an unbound prefix and an unclosed call each fail. The code is a positive
    // number from libxml2, and userInfo holds the expression under the key error.
    for (const char* expression : { "//[", "undefined:prefix", "foo(" }) {
        SCOPED_TRACE(expression);
        VNError error;
        EXPECT_FALSE(document->nodesForXPath(expression, &error));
        EXPECT_EQ(error.domain, QString::fromLatin1(DOMXMLErrorDomain));
        EXPECT_GT(error.code, 0);
        EXPECT_EQ(error.userInfo.value("error"), QString::fromLatin1(expression));
    }
}

TEST(DOMXMLDocument, DefaultNamespaceIsReachedThroughDefNsPrefix)
{
    // The default namespace has no prefix, so plain //item matches nothing. The document binds it
    // to _def_ns, and m is bound from its own declaration.
    auto document = parse("<feed xmlns='http://example.com/f' xmlns:m='http://example.com/m'>"
                          "<entry><item>1</item><m:item>x</m:item></entry><item>2</item></feed>");
    ASSERT_NE(document, nullptr);

    struct Case {
        const char* xpath;
        std::optional<QMap<QString, QString>> namespaces;
        QStringList expected;
    };
    const QMap<QString, QString> explicitMap { { "f", "http://example.com/f" } };
    // Each case gives a path, an optional prefix map and the values expected in document order;
    // the nested item 1 precedes item 2. With nullopt the document's declarations apply, and with
    // explicitMap only f is bound.
    const Case cases[] = {
        { "//_def_ns:item", std::nullopt, { "1", "2" } },
        { "//item", std::nullopt, {} },
        { "//m:item", std::nullopt, { "x" } },
        { "//f:item", explicitMap, { "1", "2" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xpath);
        auto nodes = document->nodesForXPath(c.xpath, c.namespaces);
        ASSERT_TRUE(nodes);
        EXPECT_EQ(values(*nodes), c.expected);
    }
    // A dictionary replaces the automatic registration.
    EXPECT_FALSE(document->nodesForXPath("//_def_ns:item", explicitMap));
}

TEST(DOMXMLDocument, XPathFromAnElementUsesItsOwnDeclarationsOnly)
{
    // Evaluated from s, only prefixes declared on s itself are bound. b resolves, but a, declared
    // on r, does not, so that query fails rather than giving an empty list.
    auto document = parse("<r xmlns:a='urn:a'><s xmlns:b='urn:b'><b:x/><a:y/></s></r>");
    auto s = document->rootElement()->childAtIndex(0);
    ASSERT_NE(s, nullptr);
    auto xs = s->nodesForXPath("b:x");
    ASSERT_TRUE(xs);
    EXPECT_EQ(xs->size(), 1);
    EXPECT_FALSE(s->nodesForXPath("a:y"));
}

TEST(DOMXMLDocument, DocumentBuiltFromElementSerialises)
{
    DOMXMLElementPtr root = DOMXMLNode::elementWithName("root");
    root->addChild(DOMXMLNode::elementWithName("child", "a < b"));
    auto document = DOMXMLDocument::initWithRootElement(root);
    ASSERT_NE(document, nullptr);
    // The default declaration carries only the version, the < in the text is escaped, and a
    // newline ends the output.
    EXPECT_EQ(document->XMLString(), "<?xml version=\"1.0\"?>\n<root><child>a &lt; b</child></root>\n");

    document->setVersion("1.1");
    document->setCharacterEncoding("UTF-8");
    EXPECT_TRUE(document->XMLString().startsWith("<?xml version=\"1.1\" encoding=\"UTF-8\"?>"));

    // The document holds a copy: later edits of the element do not show.
    root->addChild(DOMXMLNode::elementWithName("late"));
    EXPECT_EQ(document->rootElement()->childCount(), 1);

    // An encoding that cannot be used makes serialisation fail: XMLData yields nothing, and
    // XMLString gives a null QString rather than an empty one.
    document->setCharacterEncoding("no-such-encoding");
    EXPECT_FALSE(document->XMLData());
    EXPECT_TRUE(document->XMLString().isNull());
}

TEST(DOMXMLDocument, DocumentWithoutRootElement)
{
    // A document may have no root. rootElement is then null, and a query on it still gives an
    // empty list, not an error.
    auto document = DOMXMLDocument::initWithRootElement(nullptr);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->rootElement(), nullptr);
    auto nodes = document->nodesForXPath("/*");
    ASSERT_TRUE(nodes);
    EXPECT_TRUE(nodes->isEmpty());
}

TEST(DOMXMLDocument, ParsingFetchesNothingAndSubstitutesNoEntities)
{
    // An external DTD is never loaded and entities stay references.
    auto document = parse("<!DOCTYPE r SYSTEM 'http://127.0.0.1:9/none.dtd' [<!ENTITY e 'text'>]><r>&e;</r>");
    ASSERT_NE(document, nullptr);
    DOMXMLElementPtr root = document->rootElement();
    // The string value shows the entity's replacement text, even though the entity is not
    // substituted in the tree.
    EXPECT_EQ(root->stringValue(), "text");
    ASSERT_EQ(root->childCount(), 1);
    // The root's single child reports EntityDeclarationKind rather than being a text node.
    EXPECT_EQ(root->childAtIndex(0)->kind(), DOMXMLNode::EntityDeclarationKind);
    // The reference's own link to the shared declaration is not a child.
    EXPECT_EQ(root->childAtIndex(0)->childCount(), 0);
}

TEST(DOMXMLDocument, EntitiesExpandOnlyWithinTheirBound)
{
    // One entity of 50,000 characters used 50,000 times: 2.5 GB of text.
    QByteArray wide = "<!DOCTYPE r [<!ENTITY w \"" + QByteArray(50000, 'x') + "\">]><r>";
    for (int i = 0; i < 50000; ++i)
        wide += "&w;";
    wide += "</r>";
    // Each level ten uses of the one below, seven levels deep; in an
    // attribute value as well.
    QByteArray deep = "<!DOCTYPE r [<!ENTITY e0 \"" + QByteArray(100, 'x') + "\">";
    // Level n holds ten references to level n-1, so e7 expands to ten million copies of e0: 100 ×
    // 10,000,000 = one billion characters.
    for (int level = 1; level <= 7; ++level)
        deep += "<!ENTITY e" + QByteArray::number(level) + " \"" + QByteArray("&e" + QByteArray::number(level - 1) + ";").repeated(10) + "\">";
    deep += "]>";
    const QByteArray deepInText = deep + "<r>&e7;</r>";
    const QByteArray deepInAttribute = deep + "<r a=\"&e7;\"/>";
    // A thousand characters used a thousand times: a megabyte, as an
    // honest document might just do.
    QByteArray modest = "<!DOCTYPE r [<!ENTITY m \"" + QByteArray(1000, 'm') + "\">]><r>";
    // 1,000 × 1,000 = 1,000,000 characters must still parse and expand in full, so the bound lies
    // between this input and the ones above.
    for (int i = 0; i < 1000; ++i)
        modest += "&m;";
    modest += "</r>";

    // Each oversized input is refused by the document parser with code -1, and also by
    // DOMXMLElement::initWithXMLString.
    for (const QByteArray& bomb : { wide, deepInText, deepInAttribute }) {
        VNError error;
        EXPECT_EQ(DOMXMLDocument::initWithData(bomb, 0, &error), nullptr) << bomb.left(60).toStdString();
        EXPECT_EQ(error.code, -1);
        EXPECT_EQ(DOMXMLElement::initWithXMLString(QString::fromUtf8(bomb), &error), nullptr);
    }
    auto document = DOMXMLDocument::initWithData(modest, 0, nullptr);
    ASSERT_NE(document, nullptr);
    // The whole megabyte comes back as the root's string value.
    EXPECT_EQ(document->rootElement()->stringValue(), QString(1000 * 1000, u'm'));
}

TEST(DOMXMLDocument, DescriptionNamesClassAndAddress)
{
    auto document = parse("<r/>");
    // Only the prefix is checked, because the address after 0x changes from run to run.
    EXPECT_TRUE(document->description().startsWith("DOMXMLDocument 0x"));
}
