// Wrappers never reach freed libxml2 memory, whatever is released or edited
// first. These tests earn their keep under AddressSanitizer.
#include "DOMXMLDocument.h"
#include "DOMXMLElement.h"

#include <gtest/gtest.h>

namespace {

// Checks that wrappers from DOMXMLDocument and DOMXMLElement stay readable after the document,
// parent or declaration they came from is reset, edited or removed. Each test first takes node
// pointers, then drops or changes the source, and only afterwards reads names, values, URIs and
// serialisations. The last test covers shouldFreeXMLNode, the flag that decides whether a wrapper
// frees its libxml2 record.
std::unique_ptr<DOMXMLDocument> parseDocument(const char* text)
{
    return DOMXMLDocument::initWithData(QByteArray(text), 0);
}

DOMXMLElementPtr elementOf(const DOMXMLNodePtr& node)
{
    return std::dynamic_pointer_cast<DOMXMLElement>(node);
}

} // namespace

TEST(DOMXMLLifetime, WrappersOutliveTheirDocument)
{
    DOMXMLNodeList found;
    DOMXMLElementPtr root;
    DOMXMLNodePtr attribute;
    {
        // Everything read later is taken inside this scope, and the document is destroyed at the
        // closing brace.
        auto document = parseDocument("<r xmlns:p='urn:p'><p:a k='v'>one</p:a><a>two</a></r>");
        root = document->rootElement();
        // Matching on local name catches both a elements, with p:a first in document order.
        auto nodes = document->nodesForXPath("//*[local-name()='a']");
        ASSERT_TRUE(nodes);
        found = *nodes;
        attribute = elementOf(found.first())->attributes().first();
    }
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0]->name(), "p:a");
    EXPECT_EQ(found[0]->URI(), "urn:p");
    EXPECT_EQ(found[1]->stringValue(), "two");
    EXPECT_EQ(attribute->stringValue(), "v");
    EXPECT_EQ(root->XMLString(), "<r xmlns:p=\"urn:p\"><p:a k=\"v\">one</p:a><a>two</a></r>");
    // Still editable, and a new document can be made from it.
    root->addChild(DOMXMLNode::elementWithName("p:b"));
    auto rebuilt = DOMXMLDocument::initWithRootElement(root);
    // The count is the two original children plus p:b.
    EXPECT_EQ(rebuilt->rootElement()->childCount(), 3);
}

TEST(DOMXMLLifetime, RemovedAndReplacedChildrenStayReadable)
{
    auto document = parseDocument("<r><a><deep>x</deep></a><b>text<i>y</i></b></r>");
    DOMXMLElementPtr root = document->rootElement();
    DOMXMLNodePtr a = root->childAtIndex(0);
    DOMXMLNodePtr deep = a->childAtIndex(0);
    DOMXMLNodePtr b = root->childAtIndex(1);
    DOMXMLNodeList bChildren = b->children();

    root->removeChild(a);
    b->setStringValue("plain");       // replaces b's children
    root->setStringValue("all gone"); // replaces everything, b included
    // Once the document and root wrapper are gone, only the wrappers taken above still refer to
    // the nodes.
    document.reset();
    root.reset();

    EXPECT_EQ(deep->stringValue(), "x");
    EXPECT_EQ(a->XMLString(), "<a><deep>x</deep></a>");
    EXPECT_EQ(b->stringValue(), "plain");
    ASSERT_EQ(bChildren.size(), 2);
    EXPECT_EQ(bChildren[1]->XMLString(), "<i>y</i>");
    // A string-valued XPath still runs on the detached node and, as in the document tests, gives
    // an empty list.
    EXPECT_EQ(bChildren[1]->nodesForXPath("string(.)")->size(), 0);
}

TEST(DOMXMLLifetime, DroppedNamespaceDeclarationsStayReadable)
{
    auto document = parseDocument("<r xmlns:p='urn:p' xmlns:q='urn:q'><p:a q:k='1'/></r>");
    DOMXMLElementPtr root = document->rootElement();
    const DOMXMLNodeList declared = root->namespaces();
    DOMXMLNodePtr child = root->childAtIndex(0);
    DOMXMLNodePtr attribute = elementOf(child)->attributes().first();

    // Clearing root's declarations must not strip the child or the attribute of their namespace,
    // even after the document is gone.
    root->setNamespaces({});
    document.reset();
    root.reset();

    ASSERT_EQ(declared.size(), 2);
    EXPECT_EQ(declared[0]->stringValue(), "urn:p");
    EXPECT_EQ(child->URI(), "urn:p");
    EXPECT_EQ(attribute->URI(), "urn:q");
    EXPECT_FALSE(child->XMLString().isEmpty());
}

TEST(DOMXMLLifetime, NamespaceNodesFromXPathOutliveTheQuery)
{
    auto document = parseDocument("<r xmlns:p='urn:p' xmlns='urn:d'><a/></r>");
    // namespace::* yields namespace nodes, including the implicit xml prefix. Sorting keeps the
    // check independent of their order.
    auto namespaces = document->nodesForXPath("/*/namespace::*");
    ASSERT_TRUE(namespaces);
    QStringList seen;
    for (const DOMXMLNodePtr& ns : *namespaces)
        seen << ns->name() + "=" + ns->stringValue();
    seen.sort();
    EXPECT_EQ(seen, QStringList({ "=urn:d", "p=urn:p", "xml=http://www.w3.org/XML/1998/namespace" }));
    // kind() is read after the document is reset, so these nodes must not depend on it.
    document.reset();
    for (const DOMXMLNodePtr& ns : *namespaces)
        EXPECT_EQ(ns->kind(), DOMXMLNode::NamespaceKind);
}

TEST(DOMXMLLifetime, CopiesOutliveTheirSource)
{
    DOMXMLNodePtr attributeCopy;
    DOMXMLNodePtr elementCopy;
    {
        auto document = parseDocument("<r xmlns:p='urn:p'><p:a p:k='value'>text</p:a></r>");
        DOMXMLElementPtr a = elementOf(document->rootElement()->childAtIndex(0));
        // copy() gives an attribute and an element that outlive a and its document.
        attributeCopy = a->attributes().first()->copy();
        elementCopy = a->copy();
    }
    ASSERT_NE(attributeCopy, nullptr);
    EXPECT_EQ(attributeCopy->stringValue(), "value");
    EXPECT_EQ(attributeCopy->localName(), "k");
    // The element copy carries its own xmlns:p because it no longer sits under r.
    EXPECT_EQ(elementCopy->XMLString(), "<p:a xmlns:p=\"urn:p\" p:k=\"value\">text</p:a>");
    // Grafting a copy into a fresh tree keeps both usable.
    DOMXMLElementPtr holder = DOMXMLNode::elementWithName("holder");
    holder->addChild(attributeCopy);
    holder->addChild(elementCopy);
    // Dropping the copies' wrappers leaves holder's tree intact. The attribute appears as plain k,
    // since holder declares no p.
    elementCopy.reset();
    attributeCopy.reset();
    EXPECT_EQ(holder->XMLString(), "<holder k=\"value\"><p:a xmlns:p=\"urn:p\" p:k=\"value\">text</p:a></holder>");
}

TEST(DOMXMLLifetime, ChildrenOfFactoryTreeKeepItAlive)
{
    DOMXMLNodePtr child;
    {
        DOMXMLElementPtr root = DOMXMLNode::elementWithName("root");
        root->addChild(DOMXMLNode::elementWithName("child", "v"));
        // root's wrapper ends at the brace, so child alone must keep the built tree usable, XPath
        // included.
        child = root->childAtIndex(0);
    }
    EXPECT_EQ(child->stringValue(), "v");
    auto self = child->nodesForXPath("self::child");
    ASSERT_TRUE(self);
    EXPECT_EQ(self->size(), 1);
}

TEST(DOMXMLLifetime, ReleasedOwnershipIsTheCallers)
{
    DOMXMLElementPtr element = DOMXMLNode::elementWithName("e");
    xmlNodePtr record = element->XMLNode();
    // With the flag off, destroying the wrapper leaves the record to the caller.
    element->setShouldFreeXMLNode(false);
    EXPECT_FALSE(element->shouldFreeXMLNode());
    element.reset();
    xmlFreeNode(record); // no double free: the wrapper let go

    xmlNodePtr raw = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("raw"));
    // A wrapper from nodeBorrowingXMLNode starts with the flag off, leaving ownership with whoever
    // made the record.
    DOMXMLNodePtr borrowed = DOMXMLNode::nodeBorrowingXMLNode(raw);
    EXPECT_FALSE(borrowed->shouldFreeXMLNode());
    borrowed->setShouldFreeXMLNode(true); // adopted: freed with the wrapper
    EXPECT_TRUE(borrowed->shouldFreeXMLNode());
}
