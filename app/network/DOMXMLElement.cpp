/*
 * Holds the element-specific operations on libxml2 element records: namespace declarations, adding
 * and removing children and attributes, and looking up children and attributes by qualified or
 * namespaced name. Each insertion copies the source record, attaches the copy, then runs fixUp
 * over the grafted subtree. fixUp first binds names written as "prefix:local" or "{URI}:local" to
 * an in-scope namespace. It then folds declarations that repeat one already in scope into that
 * binding, recording the swap in a NamespaceSubstitutionMap. Mutators call releaseCachedValues
 * first, and removed records and dropped declarations go to the retire functions, which defer to
 * the shared tree when there is one.
 */
#include "DOMXMLElement.h"

#include "DOMXMLTree.h"

#include <libxml/parser.h>

#include <cstring>

namespace {

const xmlChar* xmlBytes(const QByteArray& bytes)
{
    return reinterpret_cast<const xmlChar*>(bytes.constData());
}

// xmlNodeSetName frees the old name before copying the new one, so the new
// name must not point into the old.
void renameRecord(xmlNodePtr node, const QByteArray& name)
{
    const QByteArray copy(name.constData(), name.size());
    xmlNodeSetName(node, xmlBytes(copy));
}

bool isGraftable(xmlNodePtr node)
{
    // Only elements and attributes carry a name and an ns field that fixUp can rewrite, so any
    // other record type ends the walk.
    return node && (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE);
}

} // namespace

DOMXMLElement::DOMXMLElement(Token token, xmlNodePtr record, std::shared_ptr<DOMXMLTree> tree)
    : DOMXMLNode(token, record, std::move(tree))
{
}

DOMXMLElementPtr DOMXMLElement::initWithXMLString(const QString& string, VNError* error)
{
    const QByteArray bytes = utf8(string);
    // strlen stops at the first NUL byte, so a string that contains U+0000 is parsed only up to
    // that point.
    xmlDocPtr doc = readDocument(bytes.constData(), qsizetype(std::strlen(bytes.constData())));
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    // A copy made without document owns all its names and namespaces.
    xmlNodePtr copy = root ? xmlCopyNode(root, 1) : nullptr;
    // The parsed document is freed whether or not a copy was made; only the detached copy
    // survives.
    if (doc)
        xmlFreeDoc(doc);
    if (!copy) {
        VNError::report(error, VNError::make(QString::fromLatin1(DOMXMLErrorDomain), -1));
        return nullptr;
    }
    // consume gives the copy a tree of its own, so the returned element owns it; the cast holds
    // because a root is always an element.
    return std::static_pointer_cast<DOMXMLElement>(consume(copy));
}

// --- namespaces -----------------------------------------------------------------

DOMXMLNodeList DOMXMLElement::namespaces() const
{
    DOMXMLNodeList list;
    if (!record_ || record_->type != XML_ELEMENT_NODE)
        return list;
    for (xmlNsPtr ns = record_->nsDef; ns; ns = ns->next) {
        // The implicit binding of the xml prefix is skipped; every other declaration on this
        // element is listed in declaration order.
        if (ns->prefix && xmlStrEqual(ns->prefix, reinterpret_cast<const xmlChar*>("xml")))
            continue;
        // The namespace record is wrapped as a node; DOMXMLNode recognizes it by its
        // XML_NAMESPACE_DECL type.
        list.append(wrap(reinterpret_cast<xmlNodePtr>(ns), tree_));
    }
    return list;
}

void DOMXMLElement::declareNamespace(const DOMXMLNodePtr& aNamespace)
{
    // Anything other than a wrapped namespace record is ignored without an error.
    if (!aNamespace || !isNamespaceRecord(aNamespace->XMLNode()))
        return;
    const auto* ns = reinterpret_cast<const xmlNs*>(aNamespace->XMLNode());
    // xmlNewNs adds nothing and returns null when this element already declares the same prefix,
    // so for a repeated prefix the first URI is kept.
    xmlNewNs(record_, ns->href, ns->prefix);
}

void DOMXMLElement::setNamespaces(const DOMXMLNodeList& namespaces)
{
    // Caches are dropped before the type check, so they are cleared even when the record turns out
    // not to be an element.
    releaseCachedValues();
    if (!record_ || record_->type != XML_ELEMENT_NODE)
        return;
    // The old list is detached but not freed, so fixUp can still match its records by pointer and
    // remap them.
    xmlNsPtr old = record_->nsDef;
    record_->nsDef = nullptr;
    for (const DOMXMLNodePtr& aNamespace : namespaces)
        declareNamespace(aNamespace);

    // Elements and attributes below may use a dropped declaration; where the
    // same prefix is still bound to the same URI they move over to that
    // binding. The dropped records stay allocated for the others.
    NamespaceSubstitutionMap map;
    for (xmlNsPtr ns = old; ns; ns = ns->next) {
        // Example: the old list declared a="u" and the new one declares a="u" again; xmlSearchNs
        // finds the new record, the hrefs match, and every a:x below is repointed to it. If a is
        // now bound to "v", nothing is mapped for it.
        xmlNsPtr replacement = xmlSearchNs(record_->doc, record_, ns->prefix);
        if (replacement && replacement != ns && xmlStrEqual(replacement->href, ns->href))
            map.insert(ns, replacement);
    }
    // The walk starts at the element itself and covers its whole subtree, applying the map and
    // folding descendant declarations that now repeat one in scope.
    fixUp(record_, record_, map, tree_.get());
    while (old) {
        xmlNsPtr next = old->next;
        // next is read before each record is retired, because without a tree the record is freed
        // at once.
        retireNamespace(old);
        old = next;
    }
}

void DOMXMLElement::addNamespace(const DOMXMLNodePtr& aNamespace)
{
    releaseCachedValues();
    if (!record_ || record_->type != XML_ELEMENT_NODE)
        return;
    // With an empty map, fixUp only folds descendant declarations that now repeat the new one and
    // binds prefixed names that were still unbound.
    declareNamespace(aNamespace);
    NamespaceSubstitutionMap map;
    fixUp(record_, record_, map, tree_.get());
}

QString DOMXMLElement::resolvePrefixForNamespaceURI(const QString& URI) const
{
    if (!record_ || URI.isNull())
        return QString();
    const QByteArray href = utf8(URI);
    xmlNsPtr ns = xmlSearchNsByHref(record_->doc, record_, xmlBytes(href));
    if (!ns)
        return QString();
    // A default namespace gives an empty, non-null prefix; a URI that is not in scope gives a null
    // string.
    return ns->prefix ? stringFromUTF8(ns->prefix) : QStringLiteral("");
}

// --- children -----------------------------------------------------------------

void DOMXMLElement::addChild(const DOMXMLNodePtr& child)
{
    // A null child, a child without a record, or an element without a record is ignored.
    if (!child || !child->XMLNode() || !record_)
        return;
    xmlNodePtr source = child->XMLNode();
    if (source->type == XML_ATTRIBUTE_NODE) {
        // Attributes go to the property list, not the child list.
        addAttribute(child);
        return;
    }
    // Only content records can become children; documents, DTDs, namespace records and
    // declarations are dropped without an error.
    switch (source->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
        break;
    default:
        return;
    }
    releaseCachedValues();
    // The child is deep-copied, so the caller's node stays where it was and its wrapper stays
    // valid.
    xmlNodePtr copy = xmlCopyNode(source, 1);
    if (!copy)
        return;
    // A text copy may be merged into a text neighbour (and freed): go on
    // with the record that xmlAddChild hands back.
    xmlNodePtr added = xmlAddChild(record_, copy);
    // If xmlAddChild fails, the copy never joined the tree, so it is freed here directly.
    if (!added) {
        xmlFreeNode(copy);
        return;
    }
    NamespaceSubstitutionMap map;
    // Fix-up resolves names against this element's scope; a text, comment or PI copy is not
    // graftable and returns at once.
    fixUp(added, record_, map, tree_.get());
}

void DOMXMLElement::removeChild(const DOMXMLNodePtr& child)
{
    releaseCachedValues();
    if (!child || !record_)
        return;
    xmlNodePtr node = child->XMLNode();
    // Only what hangs below this element: unlinking a record of another
    // tree here would leave that tree's owner unaware of it.
    if (!node || isNamespaceRecord(node) || node->parent != record_)
        return;
    // Unlinking first clears the parent and sibling links, so this element's child list is
    // consistent before the record is handed off.
    xmlUnlinkNode(node);
    // Other wrappers may still point into the removed subtree; it is freed
    // with the tree.
    retireNode(node);
}

DOMXMLNodeList DOMXMLElement::elementsForName(const QString& name) const
{
    DOMXMLNodeList list;
    if (!record_ || name.isNull())
        return list;
    // Example: "a:item" with a bound to "u" becomes a search for local name item in "u"; if a is
    // unbound, the search falls through to the plain name match below.
    const QString namePrefix = prefixForName(name);
    if (!namePrefix.isNull()) {
        const QByteArray prefixBytes = utf8(namePrefix);
        if (xmlNsPtr ns = xmlSearchNs(record_->doc, record_, xmlBytes(prefixBytes)))
            return elementsForLocalName(localNameForName(name), stringFromUTF8(ns->href));
    }
    for (xmlNodePtr child = record_->children; child; child = child->next) {
        // The parent check keeps only records that actually hang below this element.
        if (child->type != XML_ELEMENT_NODE || child->parent != record_)
            continue;
        DOMXMLNodePtr wrapper = wrap(child, tree_);
        // Each child is wrapped so that its qualified name can be compared; for a bound element
        // that name is prefix:local.
        if (wrapper->name() == name)
            list.append(wrapper);
    }
    return list;
}

DOMXMLNodeList DOMXMLElement::elementsForLocalName(const QString& localName, const QString& URI) const
{
    DOMXMLNodeList list;
    if (!record_ || !record_->children)
        return list;
    const QByteArray href = utf8(URI);
    const QByteArray local = utf8(localName);
    // Elements made by the URI factories keep the literal name "{URI}:local" and no ns until they
    // are fixed up, so they can match only by that spelling.
    const QByteArray braced = QStringLiteral("{%1}:%2").arg(URI, localName).toUtf8();
    xmlNsPtr ns = xmlSearchNsByHref(record_->doc, record_, xmlBytes(href));
    // If the URI is in scope here, a child must carry that namespace record and the plain local
    // name; otherwise only the braced spelling can match.
    const QByteArray& matchName = ns ? local : braced;

    for (xmlNodePtr child = record_->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || child->parent != record_)
            continue;
        bool matches;
        // A child that declares namespaces of its own may rebind the URI, so its scope is searched
        // again; any other child shares this element's result.
        xmlNsPtr childScope = child->nsDef ? xmlSearchNsByHref(child->doc, child, xmlBytes(href)) : ns;
        // Example: this element binds a="u" and a child redeclares b="u". childScope is then the
        // child's b record, so the child matches when its ns is that record and its name is the
        // local name.
        if (childScope != ns) {
            if (childScope)
                matches = child->ns == childScope && xmlStrEqual(child->name, xmlBytes(local));
            else
                matches = !child->ns && xmlStrEqual(child->name, xmlBytes(braced));
        } else {
            matches = child->ns == ns && xmlStrEqual(child->name, xmlBytes(matchName));
        }
        if (matches)
            list.append(wrap(child, tree_));
    }
    return list;
}

// --- attributes -----------------------------------------------------------------

DOMXMLNodeList DOMXMLElement::attributes() const
{
    // This is the cached wrapper list, rebuilt from the property list after releaseCachedValues.
    return attributeWrappers();
}

void DOMXMLElement::addAttribute(const DOMXMLNodePtr& attribute)
{
    releaseCachedValues();
    if (!attribute || !record_ || record_->type != XML_ELEMENT_NODE)
        return;
    xmlNodePtr source = attribute->XMLNode();
    if (!source || source->type != XML_ATTRIBUTE_NODE)
        return;
    const auto* attr = reinterpret_cast<const xmlAttr*>(source);
    const xmlNs* attrNs = attr->ns;
    // If an attribute with the same local name and namespace URI is already present, the new one
    // is dropped rather than overwriting the value.
    const bool exists = attrNs ? xmlHasNsProp(record_, attr->name, attrNs->href) != nullptr
                               : xmlHasProp(record_, attr->name) != nullptr;
    if (exists)
        return;
    xmlNsPtr ns = nullptr;
    if (attrNs) {
        // The source namespace is reused when its URI is in scope; otherwise it is declared here
        // with the source prefix. If that prefix is already taken here for another URI, xmlNewNs
        // returns null and the attribute is added without a namespace.
        ns = xmlSearchNsByHref(record_->doc, record_, attrNs->href);
        if (!ns)
            ns = xmlNewNs(record_, attrNs->href, attrNs->prefix);
    }
    // The value is read with entity references resolved, and the new attribute is created with
    // that plain text.
    xmlChar* content = xmlNodeGetContent(source);
    xmlAttrPtr added = xmlNewNsProp(record_, ns, attr->name, content);
    if (added) {
        NamespaceSubstitutionMap map;
        fixUp(reinterpret_cast<xmlNodePtr>(added), record_, map, tree_.get());
    }
    // xmlNodeGetContent allocated the value, so it is freed even when adding failed.
    xmlFree(content);
}

DOMXMLNodePtr DOMXMLElement::attributeForXMLNode(const xmlAttr* attribute) const
{
    if (!attribute)
        return nullptr;
    // The match comes from the cached list, so repeated lookups hand out the same wrapper object
    // as attributes().
    for (const DOMXMLNodePtr& candidate : attributes()) {
        if (candidate->XMLNode() == reinterpret_cast<const xmlNode*>(attribute))
            return candidate;
    }
    return nullptr;
}

DOMXMLNodePtr DOMXMLElement::attributeForName(const QString& name) const
{
    if (!record_ || name.isNull())
        return nullptr;
    const QByteArray full = utf8(name);
    // An attribute without namespace first: xmlHasProp alone would take a
    // prefixed attribute of the same local name that happens to come first.
    xmlAttrPtr found = xmlHasNsProp(record_, xmlBytes(full), nullptr);
    if (!found)
        found = xmlHasProp(record_, xmlBytes(full));
    if (!found) {
        // Example: for "a:id" with a bound to "u", the literal "a:id" is not found, so id is
        // looked up in "u"; if a is unbound, the lookup passes a null URI and finds only an
        // unqualified id.
        const QString namePrefix = prefixForName(name);
        if (!namePrefix.isNull()) {
            const QByteArray prefixBytes = utf8(namePrefix);
            const QByteArray local = utf8(localNameForName(name));
            xmlNsPtr ns = xmlSearchNs(record_->doc, record_, xmlBytes(prefixBytes));
            found = xmlHasNsProp(record_, xmlBytes(local), ns ? ns->href : nullptr);
        }
    }
    return attributeForXMLNode(found);
}

DOMXMLNodePtr DOMXMLElement::attributeForLocalName(const QString& localName, const QString& URI) const
{
    if (!record_)
        return nullptr;
    const QByteArray local = utf8(localName);
    const QByteArray href = utf8(URI);
    // A null URI searches attributes that have no namespace.
    xmlAttrPtr found = xmlHasNsProp(record_, xmlBytes(local), URI.isNull() ? nullptr : xmlBytes(href));
    if (!found) {
        // The fallback matches the literal "{URI}:local" name left by attributeWithNameURI when no
        // fix-up bound it.
        const QByteArray braced = QStringLiteral("{%1}:%2").arg(URI, localName).toUtf8();
        found = xmlHasProp(record_, xmlBytes(braced));
    }
    return attributeForXMLNode(found);
}

// --- namespace fix-up -----------------------------------------------------------------

void DOMXMLElement::fixUpNamespacesForNode(xmlNodePtr node, xmlNodePtr graftPoint)
{
    NamespaceSubstitutionMap map;
    // These static entry points pass no tree, so declarations that are folded away are freed at
    // once with xmlFreeNs.
    fixUp(node, graftPoint, map, nullptr);
}

void DOMXMLElement::fixUpNamespacesForNode(xmlNodePtr node, xmlNodePtr graftPoint, NamespaceSubstitutionMap& map)
{
    fixUp(node, graftPoint, map, nullptr);
}

void DOMXMLElement::fixUp(xmlNodePtr node, xmlNodePtr graftPoint, NamespaceSubstitutionMap& map, DOMXMLTree* tree)
{
    // Both fixes run on a node before its children and attributes, so a declaration folded on a
    // parent is already in the map when its descendants are reached.
    if (!isGraftable(node) || !graftPoint)
        return;
    fixQualifiedNamesForNode(node, graftPoint);
    fixDuplicates(node, graftPoint, map, tree);
    // Attributes have nothing below them to visit.
    if (node->type != XML_ELEMENT_NODE)
        return;
    for (xmlNodePtr child = node->children; child; child = child->next)
        fixUp(child, graftPoint, map, tree);
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
        fixUp(reinterpret_cast<xmlNodePtr>(attribute), graftPoint, map, tree);
}

void DOMXMLElement::fixQualifiedNamesForNode(xmlNodePtr node, xmlNodePtr graftPoint)
{
    // Records that already have a namespace are left alone; only names with a textual prefix, or
    // none at all, are resolved.
    if (!isGraftable(node) || !graftPoint || isNamespaceRecord(graftPoint) || node->ns || !node->name)
        return;
    const QByteArray name(reinterpret_cast<const char*>(node->name));
    const qsizetype colon = name.lastIndexOf(':');
    // A name ending in a colon has no local part, so it is kept as it is.
    if (colon >= 0 && colon == name.size() - 1)
        return;
    QByteArray prefixPart;
    QByteArray localPart = name;
    if (colon >= 0) {
        prefixPart = name.left(colon);
        localPart = name.mid(colon + 1);
    }
    xmlDocPtr doc = graftPoint->doc;
    // Example: "{urn:x}:item" splits at the last colon into "{urn:x}" and "item"; the braces are
    // stripped and urn:x is looked up in scope.
    if (prefixPart.size() >= 3 && prefixPart.startsWith('{') && prefixPart.endsWith('}')) {
        const QByteArray href = prefixPart.mid(1, prefixPart.size() - 2);
        // If no in-scope declaration has that URI, the braced text is tried as an ordinary prefix
        // below, which finds nothing, so the name stays unchanged.
        if (xmlNsPtr ns = xmlSearchNsByHref(doc, graftPoint, xmlBytes(href))) {
            node->ns = ns;
            renameRecord(node, localPart);
            return;
        }
    }
    // An unprefixed attribute is in no namespace: the default namespace
    // applies to elements only.
    if (prefixPart.isEmpty() && node->type == XML_ATTRIBUTE_NODE)
        return;
    // An empty prefix searches for the default namespace; an unprefixed element takes it and keeps
    // its name.
    xmlNsPtr ns = xmlSearchNs(doc, graftPoint, prefixPart.isEmpty() ? nullptr : xmlBytes(prefixPart));
    if (ns) {
        node->ns = ns;
        if (colon >= 0)
            renameRecord(node, localPart);
    }
}

void DOMXMLElement::fixDuplicateNamespacesForNode(xmlNodePtr node, xmlNodePtr graftPoint, NamespaceSubstitutionMap& map)
{
    fixDuplicates(node, graftPoint, map, nullptr);
}

void DOMXMLElement::fixDuplicates(xmlNodePtr node, xmlNodePtr graftPoint, NamespaceSubstitutionMap& map, DOMXMLTree* tree)
{
    if (!isGraftable(node) || !graftPoint || isNamespaceRecord(graftPoint))
        return;
    if (node->type == XML_ELEMENT_NODE) {
        xmlNsPtr ns = node->nsDef;
        while (ns) {
            xmlNsPtr next = ns->next;
            xmlNsPtr found = xmlSearchNsByHref(graftPoint->doc, graftPoint, ns->href);
            // A declaration is folded only when one in scope has both the same URI and the same
            // prefix, so no name ever changes its prefix.
            if (found && found != ns && xmlStrEqual(found->prefix, ns->prefix)) {
                map.insert(ns, found);
                // The record is released only if it really sat in this node's own list, and
                // through the tree when one is given.
                if (unlinkNamespace(ns, node)) {
                    if (tree)
                        tree->retireNamespace(ns);
                    else
                        xmlFreeNs(ns);
                }
            }
            ns = next;
        }
    }
    // Any element or attribute whose namespace was folded here or higher up is repointed to the
    // surviving declaration.
    if (node->ns) {
        if (auto it = map.constFind(node->ns); it != map.constEnd())
            node->ns = it.value();
    }
}

bool DOMXMLElement::unlinkNamespace(xmlNsPtr ns, xmlNodePtr node)
{
    if (!ns || !node || node->type != XML_ELEMENT_NODE)
        return false;
    // Walking the link slots lets the head and a middle entry be unlinked the same way.
    for (xmlNsPtr* link = &node->nsDef; *link; link = &(*link)->next) {
        if (*link == ns) {
            *link = ns->next;
            // Clearing next detaches the record fully, so nothing reached from it leads back into
            // the remaining declarations.
            ns->next = nullptr;
            return true;
        }
    }
    return false;
}

void DOMXMLElement::deleteNamespacePtr(xmlNsPtr ns, xmlNodePtr node)
{
    // Only a declaration that was actually on this node is freed.
    if (unlinkNamespace(ns, node))
        xmlFreeNs(ns);
}
