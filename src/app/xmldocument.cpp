/*
 * Reads and writes a small XML dialect as a tree of shared nodes, each holding attributes,
 * children and text. Load turns the file's bytes into text with one character per byte, LoadXML
 * checks the declaration, and XMLNode::eat then calls itself for each nested element, passing one
 * cursor along. Runs are decoded from UTF-8 only when they are stored in a node, and the writing
 * side encodes them again, so Save can turn its text straight back into bytes. A node is listed by
 * position and, if it has an ID, also by name and ID; both listings must change together.
 * Malformed input and failed lookups are reported by throwing NorvoError.
 */
#include "app/xmldocument.h"

#include "app/xmlheaders.h"
#include "support/encoding.h"
#include "support/norvoerror.h"

#include <cmath>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString RootName = QStringLiteral("xml-document-root");

[[noreturn]] void fail(const char* source, const QString& description, qint32 number = NorvoError::AppBase) {
    throw NorvoError(number, QString::fromLatin1(source), description);
}

// Failed lookups carry their own error number, so a caller can tell an absent item from the
// general errors thrown with AppBase.
[[noreturn]] void failLookup(const char* source) {
    fail(source, QStringLiteral("Invalid procedure call or argument"), XMLErrNoSuchItem);
}

// Text to UTF-8, one byte per character.
QString encodeUtf8(const QString& text) {
    return BytesToText(TextToUtf8(text));
}

// Decodes a run read from the text. Runs that are not valid UTF-8 (or that hold characters
// beyond one byte, so they never came from a file) stay as they are.
QString decodeUtf8(const QString& run) {
    for (QChar c : run) {
        if (c.unicode() > 0xFF)
            return run;
    }
    // For example, the two characters 0xC3 0xA9 read from a file become the single character 0xE9.
    return Utf8ToText(TextToBytes(run));
}

bool startsAt(const QString& text, qsizetype pos, QLatin1String what) {
    // The view avoids copying the rest of the document for each comparison, which eat makes
    // several times per tag.
    return QStringView(text).mid(pos).startsWith(what);
}

} // namespace

// ---------------------------------------------------------------- XMLAttribute

void XMLAttribute::SetID(const QString& id) {
    // Can be set once only: XMLAttributes files the attribute under this name, and a later change
    // would leave it under the old key.
    if (id.isEmpty() || !m_id.isEmpty())
        fail("XMLAttribute.ID", QStringLiteral("ID empty or already set"));
    m_id = id;
}

void XMLAttribute::SetValue(const QString& value) {
    // An ID is fixed once it is not empty, because XMLNodes::Add builds the node's key from it.
    // Even setting the same ID again throws.
    if (m_id.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0 && !m_value.isEmpty())
        fail("XMLAttribute.Value", QStringLiteral("Changing ID attribute value not allowed"));
    m_value = value;
}

QString XMLAttribute::XML() const {
    // Written in double quotes, whichever kind the value was read with. The value is escaped first
    // and encoded afterwards, so the result holds one character per byte.
    return m_id + QLatin1String("=\"") + encodeUtf8(XMLEscape(m_value)) + QLatin1Char('"');
}

// ---------------------------------------------------------------- XMLAttributes

XMLAttributePtr XMLAttributes::Add(const QString& id, const QString& value) {
    if (id.isEmpty())
        fail("XMLAttribute.Add", QStringLiteral("Attribute ID required"));
    // A name that is already present keeps its attribute object and gets the new value, so
    // pointers handed out earlier see the change. For a filled ID, SetValue throws instead.
    if (XMLAttributePtr* existing = m_items.find(id)) {
        (*existing)->SetValue(value);
        return *existing;
    }
    auto attribute = std::make_shared<XMLAttribute>();
    attribute->SetID(id);
    attribute->SetValue(value);
    m_items.add(id, attribute);
    return attribute;
}

// Attributes are separated by spaces only, with no spaces around "=". The value runs from the
// quote after "=" to the next quote of the same kind, or to the end when it is never closed.
bool XMLAttributes::parse(const QString& text) {
    // Replaces whatever was there. When parsing throws later on, the attributes read up to then
    // remain, which eat relies on for processing instructions.
    Clear();
    const qsizetype length = text.size();
    qsizetype pos = 0;
    while (pos < length) {
        // With a="1" b='2' the first round finds "=" at 1, the quotes at 2 and 4, and goes on at
        // 5; the second strips the space before b. The callers trim the text, because trailing
        // spaces would start one more round that has no name in it.
        const qsizetype equals = text.indexOf(QLatin1Char('='), pos);
        QString name;
        if (equals >= 0) {
            name = text.mid(pos, equals - pos);
            qsizetype lead = 0;
            while (lead < name.size() && name.at(lead) == QLatin1Char(' '))
                ++lead;
            name = name.mid(lead);
        }
        if (!IsLegalXMLName(name))
            fail("XMLAttributes.Parse", QStringLiteral("Illegal element name: ") + name);

        const qsizetype open = equals + 1;
        // At the end of the text this is a null character, which is neither quote, so a name
        // followed by a bare "=" is refused.
        const QChar quote = open < length ? text.at(open) : QChar();
        // Left open by the dialect: anything but a quote right after "=" is refused.
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\''))
            fail("XMLAttributes.Parse", QStringLiteral("Malformed quotation"));
        qsizetype close = text.indexOf(quote, open + 1);
        if (close < 0)
            close = length;
        const QString raw = text.mid(open + 1, close - open - 1);
        // Checked before unescaping, because afterwards a character that was written escaped looks
        // the same as a literal one.
        if (!IsLegalAttrValue(raw, quote))
            fail("XMLAttributes.Parse", QStringLiteral("Bad attribute value encoding"));
        const QString value = decodeUtf8(XMLUnescape(raw));
        // Stricter than Add, which would overwrite the earlier value without a word.
        if (m_items.contains(name))
            fail("XMLAttributes.Parse", QStringLiteral("Duplicate attributes"));
        auto attribute = std::make_shared<XMLAttribute>();
        attribute->SetID(name);
        attribute->SetValue(value);
        m_items.add(name, attribute);
        pos = close + 1;
    }
    return true;
}

QString XMLAttributes::XML() const {
    QString out;
    // Each attribute brings its own leading space, so an empty list adds nothing after the tag
    // name.
    for (const auto& entry : m_items)
        out += QLatin1Char(' ') + entry.value->XML();
    return out;
}

XMLAttributePtr XMLAttributes::Item(const QString& id) const {
    const XMLAttributePtr* found = m_items.find(id);
    if (!found)
        failLookup("XMLAttributes.Item");
    return *found;
}

XMLAttributePtr XMLAttributes::Item(qsizetype position) const {
    // Positions count from 1 up to Count, while the list beneath counts from 0.
    if (position < 1 || position > m_items.count())
        failLookup("XMLAttributes.Item");
    return m_items.at(position - 1);
}

void XMLAttributes::Remove(const QString& id) {
    if (!m_items.remove(id))
        failLookup("XMLAttributes.Remove");
}

// The list is a copy but the attributes in it are shared: changing a value changes the document,
// while removing an entry from the list does not.
QList<XMLAttributePtr> XMLAttributes::NewEnum() const {
    QList<XMLAttributePtr> out;
    out.reserve(m_items.count());
    for (const auto& entry : m_items)
        out.append(entry.value);
    return out;
}

// ---------------------------------------------------------------- XMLNodes

void XMLNodes::Add(const XMLNodePtr& node) {
    const QString id = node->ID();
    if (!id.isEmpty()) {
        const QString& name = node->m_name;
        if (name.isEmpty())
            fail("XMLNodes.Add", QStringLiteral("ID'ed nodes must have a name"));
        // Registered before it is appended, so that a duplicate throws while both listings are
        // still unchanged. The separate number lets a caller recognise this case.
        if (!m_keyed.add(keyOf(name, id), node))
            fail("XMLNodes.Add", QStringLiteral("ID'ed node not unique"), NorvoError::AppBase + 123);
    }
    m_items.append(node);
}

// Builds a complete node before adding it, since Add registers the ID the node has at that moment.
// For text, CDATA and comments the name, ID and value are ignored.
XMLNodePtr XMLNodes::AddBy(qint32 kind, const QString& name, const QString& text, const QString& id,
                           const QString& value) {
    auto node = std::make_shared<XMLNode>();
    switch (kind) {
    case XMLElement:
    case XMLEmptyElement:
    case XMLProcInstr:
        // The type has to come first because SetText depends on it: an empty element refuses text,
        // and CDATA alters it.
        node->SetNodeType(kind);
        node->SetName(name);
        if (!text.isEmpty())
            node->SetText(text);
        if (!id.isEmpty())
            node->SetID(id);
        if (!value.isEmpty())
            node->SetValue(value);
        break;
    case XMLText:
    case XMLCData:
    case XMLComment:
        node->SetNodeType(kind);
        node->SetText(text);
        break;
    default:
        // Other kinds, DOCTYPE among them, add nothing and give null, so the result needs a check.
        return nullptr;
    }
    Add(node);
    return node;
}

QString XMLNodes::IndentedXML(int depth) const {
    QString out;
    for (const XMLNodePtr& node : m_items)
        node->appendXML(out, depth);
    return out;
}

qsizetype XMLNodes::Length() const {
    qsizetype total = 0;
    for (const XMLNodePtr& node : m_items)
        total += node->Length();
    return total;
}

// With an empty id, key must already be the combined key of name and ID; a bare element name does
// not find a node that has no ID. Such nodes are reached by position or through XMLNode::First.
// Ask IsElement beforehand where an exception is unwanted.
XMLNodePtr XMLNodes::Item(const QString& key, const QString& id) const {
    const XMLNodePtr* found = m_keyed.find(id.isEmpty() ? key : keyOf(key, id));
    if (!found)
        failLookup("XMLNodes.Item");
    return *found;
}

XMLNodePtr XMLNodes::Item(qsizetype position) const {
    if (!IsElement(position))
        failLookup("XMLNodes.Item");
    return m_items.at(position - 1);
}

bool XMLNodes::IsElement(const QString& key, const QString& id) const {
    return m_keyed.contains(id.isEmpty() ? key : keyOf(key, id));
}

// Finds the entry by the node object itself and returns right after the removal, because the
// iterator must not be used once its entry is gone.
void XMLNodes::unregister(const XMLNodePtr& node) {
    for (auto it = m_keyed.begin(); it != m_keyed.end(); ++it) {
        if (it->value == node) {
            m_keyed.remove(it->key);
            return;
        }
    }
}

void XMLNodes::Remove(const QString& key, const QString& id) {
    const QString fullKey = id.isEmpty() ? key : keyOf(key, id);
    const XMLNodePtr* found = m_keyed.find(fullKey);
    if (!found)
        failLookup("XMLNodes.Remove");
    // This copy keeps the node alive: found points into the keyed entry that the next line
    // deletes, and the node is still needed to find it in the list.
    const XMLNodePtr node = *found;
    m_keyed.remove(fullKey);
    m_items.removeOne(node);
}

void XMLNodes::Remove(qsizetype position) {
    if (!IsElement(position))
        failLookup("XMLNodes.Remove");
    // A node with an ID must leave the keyed listing too, or Item would still find it and Add
    // would refuse a new node with the same name and ID.
    const XMLNodePtr node = m_items.takeAt(position - 1);
    if (!node->ID().isEmpty())
        unregister(node);
}

void XMLNodes::Clear() {
    m_keyed.clear();
    m_items.clear();
}

// ---------------------------------------------------------------- XMLNode

QString XMLNode::Name() const {
    if ((m_type == XMLElement || m_type == XMLEmptyElement) && m_name.isEmpty())
        fail("XMLNode.Name", QStringLiteral("Required property not initialized"));
    return m_name;
}

void XMLNode::SetName(const QString& name) {
    // The name is final once set, as it is part of the key in the parent's listing and the text
    // that eat compares with the closing tag.
    if (!IsLegalXMLName(name) || !m_name.isEmpty())
        fail("XMLNode.Name", QStringLiteral("Name illegal or already set"));
    m_name = name;
}

qint32 XMLNode::NodeType() const {
    if (m_type == XMLNotSet)
        fail("XMLNode.NodeType", QStringLiteral("Required property not initialized"));
    return m_type;
}

void XMLNode::SetNodeType(qint32 kind) {
    if (m_type != XMLNotSet)
        fail("XMLNode.NodeType", QStringLiteral("Node type illegal or already set"));
    m_type = kind;
}

void XMLNode::SetText(const QString& text) {
    if (m_type == XMLEmptyElement)
        fail("XMLNode.Text", QStringLiteral("Empty node may not contain text"));
    if (m_type == XMLCData) {
        // The sequence "]]>" would end the section early when the file is read again, so a]]>b is
        // stored as a] >b.
        QString safe = text;
        m_text = safe.replace(QLatin1String("]]>"), QLatin1String("] >"));
    } else {
        m_text = text;
    }
}

// This is the attribute called "value", not the element's text; a missing attribute gives an empty
// string.
QString XMLNode::Value() const {
    if (m_attributes.IsElement(QStringLiteral("value")))
        return m_attributes.Item(QStringLiteral("value"))->Value();
    return QString();
}

void XMLNode::SetValue(const QString& value) {
    m_attributes.Add(QStringLiteral("value"), value);
}

// Tries a whole number first, then a decimal one: "1e3" gives 1000, "2.5" gives 2 and "3.5" gives
// 4. Missing, unreadable and out-of-range values all give 0, so a caller cannot tell them from a
// stored 0.
qint32 XMLNode::LngValue() const {
    const QString text = Value().trimmed();
    bool ok = false;
    const qint32 whole = text.toInt(&ok);
    if (ok)
        return whole;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return 0;
    // Conversion rounds half to even, as the settings files were always read.
    const double rounded = std::nearbyint(number);
    // Tested after rounding, so "2147483647.4" still gives 2147483647 while "2147483647.5" rounds
    // up out of range and gives 0. Without the test the cast would be undefined.
    if (rounded < -2147483648.0 || rounded > 2147483647.0)
        return 0;
    return static_cast<qint32>(rounded);
}

// Accepts the same spellings as settingsreading::toBool, but a missing or unreadable value gives
// false here, where toBool gives nothing and lets the default stand.
bool XMLNode::BoolValue() const {
    const QString text = Value().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && number != 0.0;
}

QString XMLNode::ID() const {
    if (m_attributes.IsElement(QStringLiteral("ID")))
        return m_attributes.Item(QStringLiteral("ID"))->Value();
    return QString();
}

// Call this before the node is added to its parent: XMLNodes::Add reads the ID only then, and one
// set later is not registered for lookup.
void XMLNode::SetID(const QString& id) {
    m_attributes.Add(QStringLiteral("ID"), id);
}

// Looks at direct children only. The new list shares the nodes with the document, so edits to a
// node reach the document but removing it from this list does not.
XMLNodes XMLNode::EnumChildrenByName(const QString& name) const {
    XMLNodes out;
    for (const XMLNodePtr& child : m_children) {
        if (child->m_name == name)
            out.Add(child);
    }
    return out;
}

// The two forms differ when nothing matches: with an ID the lookup throws, without one the result
// is null. An empty name without an ID takes the first element of any name.
XMLNodePtr XMLNode::First(const QString& name, const QString& id) const {
    if (!id.isEmpty()) {
        if (name.isEmpty())
            fail("XMLDocument.First", QStringLiteral("Node name required"));
        return m_children.Item(name, id);
    }
    for (const XMLNodePtr& child : m_children) {
        // Processing instructions have names as well, so they are skipped here along with text and
        // comments.
        if (child->m_type != XMLElement && child->m_type != XMLEmptyElement)
            continue;
        if (name.isEmpty() || child->m_name == name)
            return child;
    }
    return nullptr;
}

// Counts the node itself and everything below it: an element with two childless children gives 3.
qsizetype XMLNode::Length() const {
    return 1 + m_children.Length();
}

QString XMLNode::IndentedXML(int depth) const {
    QString out;
    appendXML(out, depth);
    return out;
}

// One output string for the whole tree: building each subtree's text and copying it into its
// parent's would cost the size of the document once per level.
void XMLNode::appendXML(QString& out, int depth) const {
    const QString indent(2 * depth, QLatin1Char(' '));
    static const QLatin1String end("\r\n");
    switch (m_type) {
    case XMLElement:
        out += indent + QLatin1Char('<') + Name() + m_attributes.XML() + QLatin1Char('>');
        // Children take precedence over m_text, which is written only for an element without any.
        // Such an element stays on one line, so no layout blanks get into its text; an element a
        // holding only b takes three lines, with b indented by two spaces.
        if (HasChildren()) {
            out += end;
            for (const XMLNodePtr& child : m_children)
                child->appendXML(out, depth + 1);
            out += indent;
        } else {
            out += encodeUtf8(XMLEscape(m_text));
        }
        out += QLatin1String("</") + Name() + QLatin1Char('>') + end;
        return;
    case XMLEmptyElement:
        out += indent + QLatin1Char('<') + Name() + m_attributes.XML() + QLatin1String("/>") + end;
        return;
    case XMLText:
        out += encodeUtf8(XMLEscape(m_text));
        return;
    case XMLCData:
        out += indent + QLatin1String("<![CDATA[") + encodeUtf8(m_text) + QLatin1String("]]>") + end;
        return;
    case XMLComment:
        out += indent + QLatin1String("<!--") + encodeUtf8(m_text) + QLatin1String("-->") + end;
        return;
    case XMLDocType:
        // Written without encoding, because eat stores this text without decoding it.
        out += indent + QLatin1String("<!DOCTYPE ") + m_text + QLatin1Char('>') + end;
        return;
    case XMLProcInstr:
        // Attributes or text are written, not both; eat fills a processing instruction by the same
        // rule.
        if (m_attributes.Count() > 0)
            out += indent + QLatin1String("<?") + m_name + m_attributes.XML() + QLatin1String("?>") + end;
        else
            out += indent + QLatin1String("<?") + m_name + QLatin1Char(' ') + encodeUtf8(m_text) +
                   QLatin1String("?>") + end;
        return;
    default:
        fail("XMLNode.XML", QStringLiteral("Illegal Node Type"));
    }
}

// Reads the content of an element whose opening tag is already parsed. The cursor enters on the
// ">" of that tag and returns on the ">" of the closing tag, where the caller carries on. In
// a>x</a> with the cursor on the first ">", the run is x. The result is the depth of nested
// non-empty elements: for a holding b holding c, c returns 1, b 2 and a 3.
int XMLNode::eat(qsizetype& cursor, const QString& text, int level) {
    m_children.Clear();
    if (m_name.isEmpty())
        fail("XMLNode.eat", QStringLiteral("Node name required"));

    const qsizetype length = text.size();
    int deepest = 0;
    auto addTextNode = [this](QString run) {
        // Drops the line end that appendXML writes after the tag before, so that it does not count
        // as text.
        if (run.startsWith(QLatin1String("\r\n")))
            run.remove(0, 2);
        auto node = std::make_shared<XMLNode>();
        node->SetNodeType(XMLText);
        node->SetText(decodeUtf8(XMLUnescape(run)));
        m_children.Add(node);
    };

    while (cursor < length) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), cursor + 1);
        if (open < 0)
            fail("XMLNode.eat", QStringLiteral("Node not closed"));
        const QString run = text.mid(cursor + 1, open - cursor - 1);
        // The run stops before the next "<", so a bracket found here is a ">" that should have
        // been escaped.
        if (HasAngleBracket(run))
            fail("XMLNode.eat", QStringLiteral("Illegal encoding"));

        if (startsAt(text, open, QLatin1String("</"))) {
            const qsizetype close = text.indexOf(QLatin1Char('>'), open + 2);
            if (close < 0)
                fail("XMLNode.eat", QStringLiteral("Tag not closed"));
            if (StripBlanks(text.mid(open + 2, close - open - 2)) != m_name)
                fail("XMLNode.eat", QStringLiteral("Badly nested tags"));
            // Without children the run is the element's own text and is kept even when blank, so a
            // value of spaces survives. Once there are children, even just a comment, it becomes a
            // text node, and a blank run is dropped as layout.
            if (!HasChildren())
                m_text = decodeUtf8(XMLUnescape(run));
            else if (!IsBlank(run))
                addTextNode(run);
            cursor = close;
            return 1 + deepest;
        }

        if (!IsBlank(run))
            addTextNode(run);

        if (startsAt(text, open, QLatin1String("<!--"))) {
            const qsizetype close = text.indexOf(QLatin1String("-->"), open + 4);
            if (close < 0)
                fail("XMLNode.eat", QStringLiteral("Comment not closed"));
            auto node = std::make_shared<XMLNode>();
            node->SetNodeType(XMLComment);
            node->SetText(decodeUtf8(text.mid(open + 4, close - open - 4)));
            m_children.Add(node);
            // Every branch leaves the cursor on the closing ">", as the next round starts one
            // character after it. Here close is the first "-" of "-->", hence the 2.
            cursor = close + 2;
        } else if (startsAt(text, open, QLatin1String("<![CDATA["))) {
            const qsizetype close = text.indexOf(QLatin1String("]]>"), open + 9);
            if (close < 0)
                fail("XMLNode.eat", QStringLiteral("CDATA node not closed"));
            auto node = std::make_shared<XMLNode>();
            node->SetNodeType(XMLCData);
            node->SetText(decodeUtf8(text.mid(open + 9, close - open - 9)));
            m_children.Add(node);
            cursor = close + 2;
        } else if (startsAt(text, open, QLatin1String("<!DOCTYPE "))) {
            // The first ">" ends the declaration, whatever stands before it.
            const qsizetype close = text.indexOf(QLatin1Char('>'), open + 10);
            if (close < 0)
                fail("XMLNode.eat", QStringLiteral("DOCTYPE node not closed"));
            auto node = std::make_shared<XMLNode>();
            node->SetNodeType(XMLDocType);
            node->SetText(text.mid(open + 10, close - open - 10));
            m_children.Add(node);
            cursor = close;
        } else if (startsAt(text, open, QLatin1String("<!"))) {
            // Has to stay after the comment, CDATA and DOCTYPE tests, whose openings also start
            // with "<!".
            fail("XMLNode.eat", QStringLiteral("Unsupported <! node type"));
        } else if (startsAt(text, open, QLatin1String("<?"))) {
            const qsizetype close = text.indexOf(QLatin1String("?>"), open + 2);
            if (close < 0)
                fail("XMLNode.eat", QStringLiteral("PROC node not closed"));
            const QString body = text.mid(open + 2, close - open - 2);
            const qsizetype space = body.indexOf(QLatin1Char(' '));
            const QString name = space < 0 ? body : body.left(space);
            if (!IsLegalXMLName(name))
                fail("XMLNode.eat", QStringLiteral("Illegal element name"));
            auto node = std::make_shared<XMLNode>();
            node->SetNodeType(XMLProcInstr);
            node->SetName(name);
            const QString rest = space < 0 ? QString() : TrimSpaces(body.mid(space + 1));
            try {
                node->Attributes().parse(rest);
            } catch (const NorvoError&) {
                // An instruction's body need not be attributes; what parsed is kept.
            }
            // Only a body that gave no attribute at all is kept as text.
            if (node->Attributes().Count() == 0)
                node->SetText(decodeUtf8(rest));
            m_children.Add(node);
            cursor = close + 1;
        } else {
            // The first ">" ends the tag even inside a quoted value, so an attribute must carry
            // that character escaped.
            const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
            if (close < 0)
                fail("XMLNode.eat", QStringLiteral("Tag not closed @ ") + QString::number(open + 1));
            QString tag = text.mid(open + 1, close - open - 1);
            qint32 kind = XMLElement;
            // The slash is cut off before the name is split, so "b/" gives the name b. A blank
            // before the slash goes with the trimming below.
            if (tag.endsWith(QLatin1Char('/'))) {
                kind = XMLEmptyElement;
                tag.chop(1);
            }
            const qsizetype space = tag.indexOf(QLatin1Char(' '));
            const QString name = space < 0 ? tag : tag.left(space);
            if (!IsLegalXMLName(name))
                fail("XMLNode.eat", QStringLiteral("Illegal element name"));
            auto node = std::make_shared<XMLNode>();
            node->SetNodeType(kind);
            node->SetName(name);
            node->Attributes().parse(space < 0 ? QString() : TrimSpaces(tag.mid(space + 1)));
            // Added after its attributes are parsed, so that its ID is registered and a duplicate
            // is noticed. Its content can follow later, since the list shares the node.
            m_children.Add(node);
            cursor = close;
            if (kind == XMLElement) {
                // Limits the recursion and with it the stack a deeply nested file can use. LoadXML
                // starts at level 1 for its own root, so the document itself may nest XMLMaxDepth
                // - 1 non-empty elements.
                if (level >= XMLMaxDepth) {
                    fail("XMLNode.eat", QStringLiteral("Nesting deeper than %1 levels").arg(XMLMaxDepth));
                }
                deepest = std::max(deepest, node->eat(cursor, text, level + 1));
            }
        }
    }
    return 1 + deepest;
}

// ---------------------------------------------------------------- XMLDocument

XMLDocument::XMLDocument() : m_root(std::make_shared<XMLNode>()) {
    m_root->Attributes().Add(QStringLiteral("version"), QStringLiteral("1.0"));
    m_root->Attributes().Add(QStringLiteral("encoding"), QStringLiteral("UTF-8"));
}

QString XMLDocument::XML() const {
    // The root node stands for the document: its attributes form the declaration and its children
    // the top level. It is not written through appendXML, which would throw for a new document
    // whose root has no type yet.
    return QLatin1String("<?xml") + m_root->Attributes().XML() + QLatin1String("?>\r\n") +
           m_root->Children().IndentedXML(0);
}

XMLNodePtr XMLDocument::First(const QString& name, const QString& id) const {
    return m_root->First(name, id);
}

void XMLDocument::LoadXML(const QString& text) {
    // The old tree is dropped before anything is checked, so after an exception the earlier
    // content is gone and the new tree may be incomplete.
    m_root = std::make_shared<XMLNode>();
    m_root->SetNodeType(XMLElement);
    m_root->SetName(RootName);

    const qsizetype start = text.indexOf(QLatin1String("<?xml "));
    if (start < 0)
        fail("XMLDocument.LoadXML", QStringLiteral("Missing XML declaration"));
    if (!SquashBlanks(text.left(start)).isEmpty())
        fail("XMLDocument.LoadXML", QStringLiteral("Non-whitespace before XML declaration"));
    const qsizetype close = text.indexOf(QLatin1String("?>"), start + 6);
    if (close < 0)
        fail("XMLDocument.LoadXML", QStringLiteral("Invalid XML declaration"));

    XMLAttributes& declaration = m_root->Attributes();
    declaration.parse(TrimSpaces(text.mid(start + 6, close - start - 6)));
    if (!declaration.IsElement(QStringLiteral("version")) ||
        !declaration.IsElement(QStringLiteral("encoding")))
        fail("XMLDocument.LoadXML", QStringLiteral("Invalid XML declaration"));
    if (declaration.Item(QStringLiteral("version"))->Value() != QLatin1String("1.0"))
        fail("XMLDocument.LoadXML", QStringLiteral("Non-supported XML version"));
    if (declaration.Item(QStringLiteral("encoding"))->Value() != QLatin1String("UTF-8"))
        fail("XMLDocument.LoadXML", QStringLiteral("Non-supported encoding"));

    // The made-up root gets a closing tag here so that eat can read the whole top level as its
    // content and stop there. The cursor starts on the ">" of "?>", where eat expects the end of
    // an opening tag.
    const QString body = text + QLatin1String("</") + RootName + QLatin1Char('>');
    qsizetype cursor = close + 1;
    // The depth includes the made-up root: a document with one empty element gives 1, one with a
    // single non-empty element gives 2.
    m_depth = m_root->eat(cursor, body, 1);

    int elements = 0;
    for (const XMLNodePtr& node : m_root->Children()) {
        const qint32 kind = node->NodeType();
        if (kind == XMLText || kind == XMLCData)
            fail("XMLDocument.LoadXML", QStringLiteral("Illegal node type outside root"));
        // At most one element is allowed, but none at all passes too, so First may return null
        // after a successful load.
        if ((kind == XMLElement || kind == XMLEmptyElement) && ++elements > 1)
            fail("XMLDocument.LoadXML", QStringLiteral("Multiple root nodes"));
    }
}

void XMLDocument::Load(const QString& file) {
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile())
        fail("XMLDocument.Load", QStringLiteral("File not found"), XMLErrFileNotFound);
    if (info.size() > XMLMaxFileSize)
        fail("XMLDocument.Load", QStringLiteral("File too large"));
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        fail("XMLDocument.Load", in.errorString(), 75);
    // Qt sets aside the whole amount asked for: ask for the file's size (one byte more shows a
    // file that grew past the cap since), not for the cap (16 MiB per settings file read).
    const QByteArray bytes = in.read(qMin(in.size(), XMLMaxFileSize) + 1);
    // A failed read returns fewer bytes or none, which would otherwise show up as a misleading
    // complaint about the XML.
    if (in.error() != QFileDevice::NoError)
        fail("XMLDocument.Load", in.errorString(), 57);
    if (bytes.size() > XMLMaxFileSize)
        fail("XMLDocument.Load", QStringLiteral("File too large"));
    // The bytes are not decoded as a whole: eat decodes run by run, so one run with invalid UTF-8
    // stays as it is without affecting the others.
    LoadXML(BytesToText(bytes));
}

void XMLDocument::Save(const QString& file, QFileDevice::Permissions permissions) const {
    // Built before the file is opened, so an incomplete node that makes XML throw leaves the old
    // file untouched.
    const QString text = XML();
    if (text.isEmpty())
        return;
    // A temporary file renamed over the old one: a crash or a full disk never leaves a
    // truncated settings file behind.
    // Unbuffered and flushed before the commit: a full disk that refuses the bytes only when a
    // buffer is written out must not go unseen, or the commit puts an empty file in place of
    // the old one.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail("XMLDocument.Save", out.errorString(), 75);
    // Comes before the write, so the content does not first sit under the temporary file's initial
    // permissions.
    out.setPermissions(permissions);
    const QByteArray bytes = TextToBytes(text);
    if (out.write(bytes) != bytes.size() || !out.flush() || out.error() != QFileDevice::NoError) {
        // Fetched first, because cancelWriting replaces the error text with its own.
        const QString reason = out.errorString();
        out.cancelWriting();
        fail("XMLDocument.Save", reason, 57);
    }
    if (!out.commit())
        fail("XMLDocument.Save", out.errorString(), 57);
}

// Writes the tree out and reads it back, so a failure arrives as an exception and not as false.
// Afterwards the document consists of new nodes; pointers obtained earlier still refer to the old
// tree, and changes made through them no longer reach the document.
bool XMLDocument::Validate() {
    LoadXML(XML());
    return true;
}
