/*
 * Wraps a libxml2 record (an element, attribute, text, namespace declaration or document) together
 * with a shared DOMXMLTree that owns the record's tree. Records come in through readDocument,
 * which parses and rejects documents whose entity-expanded text would grow too large, or through
 * the factories, which make detached records and pass them to consume so each gets its own tree.
 * Name, value, child and attribute queries read the record directly and cache name, children and
 * attributes until a mutator calls releaseCachedValues. Records leaving a tree go to retireNode or
 * retireNamespace. nodesForXPath evaluates over the record, giving a detached tree a temporary
 * document for the call.
 */
#include "DOMXMLNode.h"

#include "DOMXMLElement.h"
#include "DOMXMLTree.h"

#include "platform/libraries/SystemLibraries.h"

#include <QHash>

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// libxml2's parser is set up once, before any document is read on any
// thread (the library asks for that before parsing on several threads at
// once): loading the library sets it up, under the loader's once-only lock,
// before any of its functions is handed out (platform/libraries). The
// library loads with the first document read, not with the program: a
// fresh window reads none.

// What the text of a tree comes to with its entity references expanded, as
// reading values would expand them, counted without expanding anything:
// each entity is measured once. Counts stop at the limit.
class ExpandedTextMeter {
public:
    // The limit caps every running total; once a sum would pass it, the meter sets exceeded and
    // returns the limit itself, so totals never overflow.
    explicit ExpandedTextMeter(qint64 limit)
        : m_limit(limit)
    {
    }

    bool exceeded() const { return m_exceeded; }

    // Sums a chain of siblings and stops early once exceeded, so a document that is too large is
    // not walked to its end.
    qint64 nodes(const xmlNode* node)
    {
        qint64 size = 0;
        for (; node && !m_exceeded; node = node->next)
            size = add(size, this->node(node));
        return size;
    }

private:
    qint64 add(qint64 a, qint64 b)
    {
        // The test is written as a > limit - b to avoid signed overflow. With limit 100, a 60 and
        // b 50, 60 > 50 flags the excess instead of computing 110.
        if (a > m_limit - b) {
            m_exceeded = true;
            return m_limit;
        }
        return a + b;
    }

    qint64 node(const xmlNode* node)
    {
        switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            // Text and CDATA count their byte length.
            return add(0, node->content ? qint64(std::strlen(reinterpret_cast<const char*>(node->content))) : 0);
        case XML_ENTITY_REF_NODE:
            // A reference costs the full expansion of its entity each time it occurs, but the
            // entity itself is walked only once.
            return entity(xmlGetDocEntity(node->doc, node->name));
        case XML_ENTITY_DECL:
            // A declaration reached as a child of the DTD is measured here, and later references
            // reuse the cached size.
            return entity(reinterpret_cast<xmlEntityPtr>(const_cast<xmlNode*>(node)));
        case XML_ELEMENT_NODE: {
            qint64 size = 0;
            // Attribute values keep their text and entity references as children too, so they
            // count as well.
            for (const xmlAttr* attribute = node->properties; attribute && !m_exceeded; attribute = attribute->next)
                size = add(size, nodes(attribute->children));
            return add(size, nodes(node->children));
        }
        case XML_DOCUMENT_NODE:
        case XML_DTD_NODE:
            // The document and DTD add only what their children add, so DTD declarations are
            // measured before the content refers to them.
            return nodes(node->children);
        default:
            return 0;
        }
    }

    qint64 entity(const xmlEntity* entity)
    {
        if (!entity)
            return 0;
        // Predefined entities expand to their short stored content and need no cache entry.
        if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY)
            return entity->content ? qint64(std::strlen(reinterpret_cast<const char*>(entity->content))) : 0;
        const auto known = m_entities.constFind(entity);
        if (known != m_entities.constEnd()) {
            // Still being measured: an entity that holds itself.
            if (*known < 0) {
                m_exceeded = true;
                return m_limit;
            }
            return *known;
        }
        // -1 marks the entity as in progress before recursing, so a reference cycle is caught
        // instead of recursing without end.
        m_entities.insert(entity, -1);
        // Example: f is 1000 bytes of text and e holds ten references to f. f is measured once as
        // 1000 and e as 10000, and each reference to e then adds 10000 without walking e again.
        const qint64 size = nodes(entity->children);
        m_entities.insert(entity, size);
        return size;
    }

    const qint64 m_limit;
    bool m_exceeded = false;
    // Keyed by declaration pointer; -1 means the entity is still being measured, and any other
    // value is its final size.
    QHash<const xmlEntity*, qint64> m_entities;
};

const xmlChar* xmlText(const QByteArray& bytes, const QString& source)
{
    // A null QString becomes a null pointer, which libxml2 treats as absent; an empty QString
    // becomes an empty string.
    return source.isNull() ? nullptr : reinterpret_cast<const xmlChar*>(bytes.constData());
}

QByteArray bracedName(const QString& URI, const QString& localName)
{
    // Example: URI "urn:x" and local name "item" give "{urn:x}:item", a name that fix-up or the
    // lookups resolve later.
    return QStringLiteral("{%1}:%2").arg(URI, localName).toUtf8();
}

// XPath hands namespace nodes out as temporary copies freed with the
// result, and xmlNewNs refuses the "xml" prefix, so namespace records are
// copied field by field into a record of our own.
xmlNsPtr copyNamespaceRecord(const xmlNs* ns)
{
    // xmlMalloc and xmlStrdup are used so that xmlFreeNs can release the record and its strings
    // like any other declaration.
    auto* copy = static_cast<xmlNsPtr>(xmlMalloc(sizeof(xmlNs)));
    if (!copy)
        return nullptr;
    // Zeroing leaves next and the other links null, so the copy stands alone.
    std::memset(copy, 0, sizeof(xmlNs));
    copy->type = XML_NAMESPACE_DECL;
    copy->href = ns->href ? xmlStrdup(ns->href) : nullptr;
    copy->prefix = ns->prefix ? xmlStrdup(ns->prefix) : nullptr;
    return copy;
}

// Installed as the context's error callback so that failed expressions print nothing; the failure
// is read back from lastError instead.
void silentXPathError(void*, xmlErrorPtr)
{
}

// Children are the records whose parent link points back: an entity
// reference's child pointer leads to a declaration shared by the DTD, which
// is not a child of the reference.
xmlNodePtr firstChildOf(const xmlNode* record)
{
    // A namespace declaration has no children field at that place, so it reports none.
    if (!record || record->type == XML_NAMESPACE_DECL)
        return nullptr;
    return record->children;
}

} // namespace

DOMXMLNode::DOMXMLNode(Token, xmlNodePtr record, std::shared_ptr<DOMXMLTree> tree)
    : record_(record)
    , tree_(std::move(tree))
{
}

DOMXMLNode::~DOMXMLNode() = default;

// --- helpers -----------------------------------------------------------------

xmlDocPtr DOMXMLNode::readDocument(const char* bytes, qsizetype length)
{
    // A length that does not fit xmlReadMemory's int, or a library that fails to load, gives null
    // just as a parse failure does.
    if (length < 0 || length > INT_MAX || !platform::systemlibraries::xml().load())
        return nullptr;
    xmlDocPtr doc = xmlReadMemory(bytes, static_cast<int>(length), nullptr, nullptr, ParseOptions);
    if (!doc)
        return nullptr;
    // The limit is the input length plus the larger of that length and EntityExpansionAllowance: a
    // 100-byte document may expand to 100 + max(100, allowance) bytes of text.
    ExpandedTextMeter meter(length + std::max<qint64>(length, EntityExpansionAllowance));
    // The document is walked as a node record, so the meter covers the DTD as well as the content.
    meter.nodes(reinterpret_cast<xmlNodePtr>(doc));
    if (meter.exceeded()) {
        // A document that would expand past the limit is freed and treated as unreadable before
        // any caller reads its values.
        xmlFreeDoc(doc);
        return nullptr;
    }
    return doc;
}

bool DOMXMLNode::isNamespaceRecord(const xmlNode* record)
{
    return record && record->type == XML_NAMESPACE_DECL;
}

xmlNsPtr DOMXMLNode::namespaceOf(const xmlNode* record)
{
    // Only elements and attributes carry the ns field; the other records
    // (documents, DTDs, declarations) have different fields at that place.
    if (!record || (record->type != XML_ELEMENT_NODE && record->type != XML_ATTRIBUTE_NODE))
        return nullptr;
    return record->ns;
}

QString DOMXMLNode::stringFromUTF8(const xmlChar* text)
{
    if (!text)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

QByteArray DOMXMLNode::utf8(const QString& text)
{
    return text.toUtf8();
}

QString DOMXMLNode::stringFromXMLString(const xmlChar* text) const
{
    if (!text)
        return QString();
    // Interned strings are used only for elements, attributes and text that belong to the tree's
    // own document; anything else is decoded fresh.
    if (record_ && tree_ && tree_->hasStringCache() && record_->type >= XML_ELEMENT_NODE
        && record_->type <= XML_TEXT_NODE && record_->doc == tree_->document())
        return tree_->internedString(text);
    return stringFromUTF8(text);
}

// Each call makes a new wrapper, so two wrappers of one record are different objects; isEqual
// compares records for that reason.
DOMXMLNodePtr DOMXMLNode::wrap(xmlNodePtr record, const std::shared_ptr<DOMXMLTree>& tree)
{
    if (!record)
        return nullptr;
    // Element records get a DOMXMLElement, which is why static_pointer_cast to DOMXMLElement holds
    // for any wrapped element.
    if (record->type == XML_ELEMENT_NODE)
        return std::make_shared<DOMXMLElement>(Token{}, record, tree);
    return std::make_shared<DOMXMLNode>(Token{}, record, tree);
}

DOMXMLNodePtr DOMXMLNode::consume(xmlNodePtr record)
{
    if (!record)
        return nullptr;
    // DOMXMLTree::forRecord makes the tree for the record, and wrappers of its descendants share
    // it through wrap.
    return wrap(record, DOMXMLTree::forRecord(record));
}

void DOMXMLNode::releaseCachedValues()
{
    cachedName_.reset();
    cachedChildren_.reset();
    cachedAttributes_.reset();
}

void DOMXMLNode::retireNode(xmlNodePtr node)
{
    // Without a tree, nothing else tracks the record, so it is freed at once.
    if (tree_)
        tree_->retireNode(node);
    else
        xmlFreeNode(node);
}

void DOMXMLNode::retireNamespace(xmlNsPtr ns)
{
    if (tree_)
        tree_->retireNamespace(ns);
    else
        xmlFreeNs(ns);
}

void DOMXMLNode::retireChildren()
{
    // The first child is taken again on each pass, because unlinking moves the head of the list.
    while (xmlNodePtr child = record_->children) {
        // A first child whose parent is not this record, such as an entity declaration reached
        // through a reference, is left in place.
        if (child->parent != record_)
            break;
        xmlUnlinkNode(child);
        retireNode(child);
    }
}

// --- factories -----------------------------------------------------------------

DOMXMLElementPtr DOMXMLNode::elementWithName(const QString& name)
{
    const QByteArray bytes = utf8(name);
    // A null name passes a null pointer, for which xmlNewNode makes nothing, so the result is a
    // null wrapper.
    return std::static_pointer_cast<DOMXMLElement>(consume(xmlNewNode(nullptr, xmlText(bytes, name))));
}

DOMXMLElementPtr DOMXMLNode::elementWithName(const QString& name, const QString& stringValue)
{
    const QByteArray nameBytes = utf8(name);
    const QByteArray valueBytes = utf8(stringValue);
    xmlNodePtr element = xmlNewNode(nullptr, xmlText(nameBytes, name));
    if (!element)
        return nullptr;
    xmlNodePtr text = xmlNewText(xmlText(valueBytes, stringValue));
    // On failure both records are freed; xmlFreeNode ignores a null text.
    if (!text || !xmlAddChild(element, text)) {
        xmlFreeNode(text);
        xmlFreeNode(element);
        return nullptr;
    }
    return std::static_pointer_cast<DOMXMLElement>(consume(element));
}

DOMXMLElementPtr DOMXMLNode::elementWithNameURI(const QString& name, const QString& URI)
{
    // The element starts with the braced literal name and no namespace; it gets a namespace only
    // when grafted where the URI is declared.
    const QByteArray raw = bracedName(URI, name);
    return std::static_pointer_cast<DOMXMLElement>(
        consume(xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(raw.constData()))));
}

DOMXMLNodePtr DOMXMLNode::attributeWithName(const QString& name, const QString& stringValue)
{
    const QByteArray nameBytes = utf8(name);
    const QByteArray valueBytes = utf8(stringValue);
    // xmlNewProp with a null owner makes a free-standing attribute record, which is cast to a node
    // for consume.
    return consume(reinterpret_cast<xmlNodePtr>(
        xmlNewProp(nullptr, xmlText(nameBytes, name), xmlText(valueBytes, stringValue))));
}

DOMXMLNodePtr DOMXMLNode::attributeWithNameURI(const QString& name, const QString& URI, const QString& stringValue)
{
    const QByteArray raw = bracedName(URI, name);
    const QByteArray valueBytes = utf8(stringValue);
    return consume(reinterpret_cast<xmlNodePtr>(xmlNewProp(
        nullptr, reinterpret_cast<const xmlChar*>(raw.constData()), xmlText(valueBytes, stringValue))));
}

DOMXMLNodePtr DOMXMLNode::textWithStringValue(const QString& stringValue)
{
    const QByteArray bytes = utf8(stringValue);
    return consume(xmlNewText(xmlText(bytes, stringValue)));
}

DOMXMLNodePtr DOMXMLNode::namespaceWithName(const QString& name, const QString& stringValue)
{
    const QByteArray prefix = utf8(name);
    const QByteArray href = utf8(stringValue);
    // An empty name gives a default namespace declaration with a null prefix.
    const xmlChar* prefixText = name.isEmpty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.constData());
    return consume(reinterpret_cast<xmlNodePtr>(xmlNewNs(nullptr, xmlText(href, stringValue), prefixText)));
}

DOMXMLNodePtr DOMXMLNode::nodeConsumingXMLNode(xmlNodePtr record)
{
    return consume(record);
}

DOMXMLNodePtr DOMXMLNode::nodeBorrowingXMLNode(xmlNodePtr record)
{
    // The record is not owned: with no tree, the wrapper never frees it, and removals below it are
    // freed at once.
    return wrap(record, nullptr);
}

// --- names -----------------------------------------------------------------

namespace {

// A name made by the URI factories, "{URI}:local", splits after the brace:
// URIs have colons of their own.
qsizetype bracedPrefixEnd(const QString& name)
{
    if (!name.startsWith(QLatin1Char('{')))
        return -1;
    return name.lastIndexOf(QLatin1String("}:"));
}

} // namespace

QString DOMXMLNode::localNameForName(const QString& name)
{
    if (name.isNull())
        return QString();
    // brace + 2 < size requires a non-empty local part; "{u}:" alone falls through to the colon
    // split.
    if (qsizetype brace = bracedPrefixEnd(name); brace >= 0 && brace + 2 < name.size())
        return name.mid(brace + 2);
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    // A name that ends in a colon keeps its whole text as the local name.
    if (colon >= 0 && colon + 1 < name.size())
        return name.mid(colon + 1);
    return name;
}

QString DOMXMLNode::prefixForName(const QString& name)
{
    if (name.isNull())
        return QString();
    if (qsizetype brace = bracedPrefixEnd(name); brace >= 0)
        return name.left(brace + 1);
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return QString();
    return name.left(colon);
}

QString DOMXMLNode::name() const
{
    // Computed once and kept until releaseCachedValues.
    if (!cachedName_)
        cachedName_ = qualifiedName();
    return *cachedName_;
}

QString DOMXMLNode::qualifiedName() const
{
    if (!record_)
        return QString();
    if (isNamespaceRecord(record_)) {
        const auto* ns = reinterpret_cast<const xmlNs*>(record_);
        return ns->prefix ? stringFromUTF8(ns->prefix) : QStringLiteral("");
    }
    const xmlNs* ns = namespaceOf(record_);
    // Example: prefix "a" and name "item" give "a:item"; a default namespace, whose prefix is
    // null, gives just "item".
    if (ns && ns->prefix && record_->name) {
        QByteArray qualified(reinterpret_cast<const char*>(ns->prefix));
        qualified += ':';
        qualified += reinterpret_cast<const char*>(record_->name);
        return stringFromXMLString(reinterpret_cast<const xmlChar*>(qualified.constData()));
    }
    return stringFromXMLString(record_->name);
}

QString DOMXMLNode::localName() const
{
    if (!record_)
        return QString();
    // A namespace node is named by its prefix alone.
    if (isNamespaceRecord(record_))
        return qualifiedName();
    // Names still in braced or prefixed form are split as text, so an unbound "a:item" has the
    // local name item.
    return localNameForName(stringFromXMLString(record_->name));
}

QString DOMXMLNode::prefix() const
{
    if (!record_)
        return QString();
    const xmlNs* ns = namespaceOf(record_);
    if (ns && ns->prefix)
        return stringFromUTF8(ns->prefix);
    // An unbound record or a default namespace gives an empty, non-null prefix.
    return QStringLiteral("");
}

QString DOMXMLNode::URI() const
{
    // A namespace node is in no namespace; its URI is its string value.
    const xmlNs* ns = namespaceOf(record_);
    // Records without a namespace, including text and unbound elements, give a null URI.
    return ns ? stringFromUTF8(ns->href) : QString();
}

// --- values -----------------------------------------------------------------

QString DOMXMLNode::stringValue() const
{
    if (!record_)
        return QString();
    if (isNamespaceRecord(record_))
        return stringFromUTF8(reinterpret_cast<const xmlNs*>(record_)->href);
    // xmlNodeGetContent joins the descendant text with entities expanded into a newly allocated
    // string, which is freed after conversion.
    xmlChar* content = xmlNodeGetContent(record_);
    if (!content)
        return QString();
    QString value = stringFromXMLString(content);
    xmlFree(content);
    return value;
}

void DOMXMLNode::setStringValue(const QString& value)
{
    if (value.isNull() || !record_)
        return;
    const QByteArray bytes = utf8(value);
    const auto* text = reinterpret_cast<const xmlChar*>(bytes.constData());
    switch (record_->type) {
    case XML_NAMESPACE_DECL: {
        auto* ns = reinterpret_cast<xmlNsPtr>(record_);
        // text points into bytes, not into the old href, so freeing the old href first is sound.
        xmlFree(const_cast<xmlChar*>(ns->href));
        ns->href = xmlStrdup(text);
        break;
    }
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    {
        // libxml2 would free the old children in place; wrappers may still
        // point at them. The value is literal text: escaped, so that libxml2
        // does not read "&" or "<" in it as markup.
        releaseCachedValues();
        retireChildren();
        // Example: "a<b" is stored as "a&lt;b", which xmlNodeSetContent reads back as one text
        // child holding "a<b".
        xmlChar* escaped = xmlEncodeSpecialChars(record_->doc, text);
        xmlNodeSetContent(record_, escaped);
        xmlFree(escaped);
        break;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        // Text-like records store the value verbatim; it is escaped only on output.
        xmlNodeSetContent(record_, text);
        break;
    default:
        // Documents, DTDs, declarations and entity references hold
        // structure that a plain text must not replace.
        break;
    }
}

// --- children -----------------------------------------------------------------

qsizetype DOMXMLNode::childCount() const
{
    // A cached list answers directly; otherwise the children are counted without building
    // wrappers.
    if (cachedChildren_)
        return cachedChildren_->size();
    qsizetype count = 0;
    for (xmlNodePtr child = firstChildOf(record_); child; child = child->next) {
        // Only records that point back to this one count, so an entity reference counts no
        // children.
        if (child->parent == record_)
            ++count;
    }
    return count;
}

DOMXMLNodeList DOMXMLNode::children() const
{
    if (!cachedChildren_) {
        DOMXMLNodeList list;
        for (xmlNodePtr child = firstChildOf(record_); child; child = child->next) {
            if (child->parent == record_)
                list.append(wrap(child, tree_));
        }
        cachedChildren_ = std::move(list);
    }
    return *cachedChildren_;
}

DOMXMLNodePtr DOMXMLNode::childAtIndex(qsizetype index) const
{
    // The index is checked against childCount first, so the wrapper list is built only for a valid
    // index.
    if (index < 0 || index >= childCount())
        return nullptr;
    return children().value(index);
}

DOMXMLNodeList DOMXMLNode::attributeWrappers() const
{
    if (!cachedAttributes_) {
        DOMXMLNodeList list;
        if (record_ && record_->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr attribute = record_->properties; attribute; attribute = attribute->next)
                list.append(wrap(reinterpret_cast<xmlNodePtr>(attribute), tree_));
        }
        cachedAttributes_ = std::move(list);
    }
    return *cachedAttributes_;
}

// --- kind, text, copies -----------------------------------------------------------------

DOMXMLNode::Kind DOMXMLNode::kind() const
{
    if (!record_)
        return InvalidKind;
    // The switch is on int so that the bare value below compiles as a case label.
    switch (static_cast<int>(record_->type)) {
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case 21: // DocBook document, no longer named by libxml2
        return DocumentKind;
    case XML_ELEMENT_NODE:
        return ElementKind;
    case XML_ATTRIBUTE_NODE:
        return AttributeKind;
    case XML_NAMESPACE_DECL:
        return NamespaceKind;
    case XML_PI_NODE:
    // XInclude start and end markers are reported as processing instructions.
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END:
        return ProcessingInstructionKind;
    case XML_COMMENT_NODE:
        return CommentKind;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        return TextKind;
    case XML_DTD_NODE:
        return DTDKind;
    // Entity references share the declaration kind.
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL:
        return EntityDeclarationKind;
    case XML_ATTRIBUTE_DECL:
        return AttributeDeclarationKind;
    case XML_ELEMENT_DECL:
        return ElementDeclarationKind;
    case XML_NOTATION_NODE:
        return NotationDeclarationKind;
    default:
        return InvalidKind;
    }
}

QString DOMXMLNode::XMLString() const
{
    if (!record_)
        return QString();
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return QString();
    QString result;
    // The record is dumped without indentation or a document, and the result is trimmed, so
    // surrounding whitespace of text nodes does not show.
    if (xmlNodeDump(buffer, nullptr, record_, 0, 0) >= 0) {
        const xmlChar* content = xmlBufferContent(buffer);
        result = QString::fromUtf8(reinterpret_cast<const char*>(content), xmlBufferLength(buffer)).trimmed();
    }
    xmlBufferFree(buffer);
    return result;
}

xmlNodePtr DOMXMLNode::XMLNodeCopy() const
{
    if (!record_)
        return nullptr;
    // Namespace records cannot go through xmlCopyNode, so they get the field-by-field copy.
    if (isNamespaceRecord(record_))
        return reinterpret_cast<xmlNodePtr>(copyNamespaceRecord(reinterpret_cast<const xmlNs*>(record_)));
    return xmlCopyNode(record_, 1);
}

bool DOMXMLNode::shouldFreeXMLNode() const
{
    // True only for the wrapper of the tree's root while the tree owns it; wrappers of descendants
    // always answer false.
    return record_ && tree_ && tree_->root() == record_ && tree_->ownsRoot();
}

void DOMXMLNode::setShouldFreeXMLNode(bool shouldFree)
{
    if (!record_)
        return;
    // For the tree's root, the flag hands ownership to the tree or takes it back. Any other record
    // that already has a tree is left as it is. A detached record without a tree gets one of its
    // own on true, and false does nothing to it.
    if (tree_ && tree_->root() == record_) {
        if (shouldFree)
            tree_->adoptRoot();
        else
            tree_->releaseRoot();
        return;
    }
    // Only a record that no document or parent holds can be adopted.
    if (shouldFree && !tree_ && !isNamespaceRecord(record_) && !record_->parent && !record_->doc
        && record_->type != XML_DOCUMENT_NODE && record_->type != XML_HTML_DOCUMENT_NODE)
        tree_ = DOMXMLTree::forRecord(record_);
}

DOMXMLNodePtr DOMXMLNode::copy() const
{
    DOMXMLNodePtr result = consume(XMLNodeCopy());
    // An attribute copy keeps the source document and may share its
    // dictionary, so that document has to stay alive as long as the copy.
    if (result && result->tree_ && tree_)
        result->tree_->keepAlive(tree_);
    return result;
}

// --- XPath -----------------------------------------------------------------

std::optional<DOMXMLNodeList> DOMXMLNode::nodesForXPath(const QString& xpath, VNError* error) const
{
    return nodesForXPath(xpath, std::nullopt, error);
}

std::optional<DOMXMLNodeList> DOMXMLNode::nodesForXPath(const QString& xpath,
    const std::optional<QMap<QString, QString>>& namespaces, VNError* error) const
{
    xmlDocPtr doc = nullptr;
    xmlDocPtr temporary = nullptr;
    xmlNodePtr top = nullptr;
    if (record_ && !isNamespaceRecord(record_)) {
        doc = record_->doc;
        if (!doc) {
            // A tree made by the factories: evaluate it in a document of its
            // own that is taken down again afterwards. Only an element can
            // stand as a document's root.
            top = record_;
            // Climbs to the top of the detached tree, because the temporary document must take the
            // whole tree as its root.
            while (top->parent)
                top = top->parent;
            if (top->type == XML_ELEMENT_NODE) {
                temporary = xmlNewDoc(nullptr);
                if (temporary) {
                    // xmlDocSetRootElement also sets the doc field on every record in the tree,
                    // which takeDown undoes with xmlSetTreeDoc.
                    xmlDocSetRootElement(temporary, top);
                    doc = temporary;
                }
            }
        }
    }
    // Namespace records, and detached trees whose top is not an element, have no document, so they
    // fail as "invalid node".
    if (!record_ || !doc) {
        VNError failure = VNError::make(QString::fromLatin1(DOMXMLErrorDomain), -1);
        failure.userInfo.insert(QStringLiteral("error"), QStringLiteral("invalid node"));
        VNError::report(error, failure);
        return std::nullopt;
    }

    // Called on every exit from here on, so the detached tree gets back its null document and is
    // not freed with the temporary one.
    auto takeDown = [&] {
        if (temporary) {
            xmlUnlinkNode(top);
            xmlSetTreeDoc(top, nullptr);
            xmlFreeDoc(temporary);
        }
    };

    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    if (!context) {
        takeDown();
        VNError::report(error, VNError::make(QString::fromLatin1(DOMXMLErrorDomain), -1));
        return std::nullopt;
    }
    // Relative paths start at this record.
    context->node = record_;
    context->error = silentXPathError;

    // A given map, even an empty one, replaces the automatic registration below.
    if (namespaces) {
        for (auto it = namespaces->cbegin(); it != namespaces->cend(); ++it) {
            const QByteArray prefix = utf8(it.key());
            const QByteArray href = utf8(it.value());
            xmlXPathRegisterNs(context, reinterpret_cast<const xmlChar*>(prefix.constData()),
                reinterpret_cast<const xmlChar*>(href.constData()));
        }
    } else {
        xmlNodePtr declaring = record_;
        if (record_->type == XML_DOCUMENT_NODE || record_->type == XML_HTML_DOCUMENT_NODE)
            declaring = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(record_));
        if (declaring && declaring->type == XML_ELEMENT_NODE) {
            for (xmlNsPtr ns = declaring->nsDef; ns; ns = ns->next) {
                // A default namespace is registered under the prefix _def_ns, so "//_def_ns:item"
                // selects unprefixed elements in it.
                const xmlChar* prefix = ns->prefix ? ns->prefix : reinterpret_cast<const xmlChar*>("_def_ns");
                xmlXPathRegisterNs(context, prefix, ns->href);
            }
        }
    }

    const QByteArray expression = utf8(xpath);
    xmlXPathObjectPtr result = xmlXPathEval(reinterpret_cast<const xmlChar*>(expression.constData()), context);
    std::optional<DOMXMLNodeList> nodes;
    if (result) {
        DOMXMLNodeList list;
        // Only node-set results give nodes; numbers, strings and booleans give an empty list, not
        // an error.
        if (result->type == XPATH_NODESET && result->nodesetval) {
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                xmlNodePtr node = result->nodesetval->nodeTab[i];
                // The temporary document is gone once this call returns.
                if (!node || node == reinterpret_cast<xmlNodePtr>(temporary))
                    continue;
                if (node->type == XML_NAMESPACE_DECL) {
                    // Namespace nodes of a result are freed with it.
                    if (DOMXMLNodePtr copy = consume(reinterpret_cast<xmlNodePtr>(
                            copyNamespaceRecord(reinterpret_cast<xmlNsPtr>(node)))))
                        list.append(copy);
                    continue;
                }
                // Other nodes are wrapped in place and share this wrapper's tree.
                list.append(wrap(node, tree_));
            }
        }
        xmlXPathFreeObject(result);
        nodes = std::move(list);
    } else {
        // The code comes from the context's lastError, and a zero code is reported as -1.
        const xmlError& last = context->lastError;
        VNError failure = VNError::make(QString::fromLatin1(DOMXMLErrorDomain), last.code != 0 ? last.code : -1);
        if (last.str1)
            failure.userInfo.insert(QStringLiteral("error"), QString::fromUtf8(last.str1));
        VNError::report(error, failure);
    }
    // The context is freed before takeDown, while the temporary document it refers to still
    // exists.
    xmlXPathFreeContext(context);
    takeDown();
    return nodes;
}

// --- identity -----------------------------------------------------------------

QString DOMXMLNode::description() const
{
    // A missing record shows as type -1.
    const int type = record_ ? static_cast<int>(record_->type) : -1;
    const QString nodeName = name();
    const QString xml = XMLString();
    return QStringLiteral("%1 %2: {type:%3 name:%4 xml:\"%5\"}")
        .arg(QString::fromLatin1(className()), QString::asprintf("%p", static_cast<const void*>(this)))
        .arg(type)
        .arg(nodeName.isNull() ? QStringLiteral("(null)") : nodeName,
            xml.isNull() ? QStringLiteral("(null)") : xml);
}

bool DOMXMLNode::isEqual(const DOMXMLNode* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    if (record_ && record_ == other->record_)
        return true;
    // Distinct records count as equal when kind, qualified name and child count match; content and
    // attributes are not compared.
    return kind() == other->kind() && name() == other->name() && childCount() == other->childCount();
}

std::size_t DOMXMLNode::hash() const
{
    // Nodes that isEqual finds equal must hash alike, and one shared value meets that for any
    // pair.
    return 0x444f4d584d4cULL; // one value for every node
}
