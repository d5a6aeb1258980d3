/*
 * Wraps a libxml2 document, either parsed from bytes or built around a copy of an element, and
 * hands the xmlDoc to a DOMXMLTree made for it. Wrappers returned by documentNode, rootElement and
 * the XPath calls all share that tree. Node access, XPath and serialization go through the
 * document record or its root. setVersion and setCharacterEncoding rewrite the declaration strings
 * held on the xmlDoc itself.
 */
#include "DOMXMLDocument.h"

#include "DOMXMLElement.h"
#include "DOMXMLTree.h"

#include "platform/libraries/SystemLibraries.h"

#include <libxml/parser.h>

#include <climits>

namespace {

// Version and encoding may live in the document's dictionary.
void replaceDocumentString(xmlDocPtr doc, const xmlChar** field, const QString& value)
{
    // A string owned by the document's dictionary is released with the dictionary, so only a
    // separately allocated string is freed here; freeing a dictionary string here would free it
    // twice.
    if (*field && !(doc->dict && xmlDictOwns(doc->dict, *field)))
        xmlFree(const_cast<xmlChar*>(*field));
    *field = nullptr;
    // A null QString leaves the field null; an empty but non-null string stores an empty copy.
    if (!value.isNull()) {
        const QByteArray bytes = value.toUtf8();
        *field = xmlStrdup(reinterpret_cast<const xmlChar*>(bytes.constData()));
    }
}

} // namespace

// doc_ keeps the raw pointer for the libxml2 calls below, while tree_ is what node wrappers share.
DOMXMLDocument::DOMXMLDocument(xmlDocPtr doc)
    : tree_(DOMXMLTree::forDocument(doc, true))
    , doc_(doc)
{
}

DOMXMLDocument::~DOMXMLDocument() = default;

// The unnamed options argument is ignored: parsing always uses the fixed options applied inside
// readDocument.
std::unique_ptr<DOMXMLDocument> DOMXMLDocument::initWithData(const QByteArray& data, int, VNError* error)
{
    // An XML library that does not load fails the read like a document
    // that does not parse.
    xmlDocPtr doc = DOMXMLNode::readDocument(data.constData(), data.size());
    if (!doc) {
        VNError::report(error, VNError::make(QString::fromLatin1(DOMXMLErrorDomain), -1));
        return nullptr;
    }
    // On success the error slot is filled with an empty VNError, so a caller never keeps an
    // earlier failure.
    VNError::report(error, VNError());
    return std::unique_ptr<DOMXMLDocument>(new DOMXMLDocument(doc));
}

std::unique_ptr<DOMXMLDocument> DOMXMLDocument::initWithXMLString(const QString& string, int options, VNError* error)
{
    // The string is converted to UTF-8 bytes and parsed through initWithData; options pass through
    // unused.
    return initWithData(string.toUtf8(), options, error);
}

std::unique_ptr<DOMXMLDocument> DOMXMLDocument::initWithRootElement(const DOMXMLElementPtr& element)
{
    // The new document has no root, so a null element, or one without a record, gives an empty
    // document rather than a failure.
    xmlDocPtr doc = xmlNewDoc(nullptr);
    if (!doc)
        return nullptr;
    if (element && element->XMLNode()) {
        // The element is deep-copied, so its own tree is left untouched; if the copy fails, the
        // document is still returned, just without a root.
        if (xmlNodePtr copy = xmlCopyNode(element->XMLNode(), 1))
            xmlDocSetRootElement(doc, copy);
    }
    return std::unique_ptr<DOMXMLDocument>(new DOMXMLDocument(doc));
}

DOMXMLNodePtr DOMXMLDocument::documentNode() const
{
    // The xmlDoc is read as a node record: its leading fields match xmlNode, so the wrapper sees
    // its type and children.
    return DOMXMLNode::wrap(reinterpret_cast<xmlNodePtr>(doc_), tree_);
}

DOMXMLElementPtr DOMXMLDocument::rootElement() const
{
    xmlNodePtr root = xmlDocGetRootElement(doc_);
    if (!root)
        return nullptr;
    // A root record is always an element, and wrap creates a DOMXMLElement for element records, so
    // the static cast holds.
    return std::static_pointer_cast<DOMXMLElement>(DOMXMLNode::wrap(root, tree_));
}

std::optional<QByteArray> DOMXMLDocument::XMLData() const
{
    xmlChar* memory = nullptr;
    int size = 0;
    // When the dump fails, memory stays null; both that case and an empty dump give nullopt.
    xmlDocDumpMemory(doc_, &memory, &size);
    if (!memory)
        return std::nullopt;
    QByteArray data(reinterpret_cast<const char*>(memory), size);
    xmlFree(memory);
    if (data.isEmpty())
        return std::nullopt;
    return data;
}

QString DOMXMLDocument::XMLString() const
{
    const std::optional<QByteArray> data = XMLData();
    // A missing dump gives a null QString, not an empty one.
    return data ? QString::fromUtf8(*data) : QString();
}

void DOMXMLDocument::setVersion(const QString& version)
{
    replaceDocumentString(doc_, &doc_->version, version);
}

void DOMXMLDocument::setCharacterEncoding(const QString& encoding)
{
    replaceDocumentString(doc_, &doc_->encoding, encoding);
}

std::optional<DOMXMLNodeList> DOMXMLDocument::nodesForXPath(const QString& xpath, VNError* error) const
{
    // This runs from the document node, so with no map the namespace declarations on the root
    // element are registered automatically.
    return documentNode()->nodesForXPath(xpath, std::nullopt, error);
}

std::optional<DOMXMLNodeList> DOMXMLDocument::nodesForXPath(const QString& xpath,
    const std::optional<QMap<QString, QString>>& namespaces, VNError* error) const
{
    return documentNode()->nodesForXPath(xpath, namespaces, error);
}

QString DOMXMLDocument::description() const
{
    // The text shows only the wrapper's address, not the XML.
    return QStringLiteral("DOMXMLDocument %1").arg(QString::asprintf("%p", static_cast<const void*>(this)));
}
