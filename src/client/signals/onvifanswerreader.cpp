#include "signals/onvifanswerreader.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Small pieces of work between looks at the clock.
constexpr int kDecodeBytes = 16 * 1024;
constexpr int kScanChars = 16 * 1024;

// The bytes at the end of `data` that begin a UTF-8 character the end cuts
// off (0 when none).
int cutOff(const char* data, int size)
{
    const uchar* p = reinterpret_cast<const uchar*>(data);
    for (int back = 1; back <= 3 && back <= size; ++back) {
        const uchar c = p[size - back];
        if (c < 0x80)
            return 0;
        if (c >= 0xC0) {
            const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            return back < length ? back : 0;
        }
    }
    return 0;
}

} // namespace

bool OnvifAnswerReader::Name::matches(const QString& tag) const
{
    if (!local)
        return tag.contains(name);
    return tag.midRef(tag.indexOf(QLatin1Char(':')) + 1) == name;
}

OnvifAnswerReader::OnvifAnswerReader(const Query& query, Bytes bytes)
    : m_query(query), m_bytes(bytes)
{
    m_xml.setNamespaceProcessing(false);
    for (int i = 0; i < m_query.texts.size(); ++i) {
        m_texts.append(QString());
        m_textFound.append(false);
        m_textLevel.append(-1);
    }
}

void OnvifAnswerReader::feed(const QByteArray& bytes)
{
    if (m_state == State::NeedBytes || m_state == State::Working)
        m_raw.append(bytes);
}

void OnvifAnswerReader::finish()
{
    m_finished = true;
}

qint64 OnvifAnswerReader::heldBytes() const
{
    qint64 results = m_run.size();
    for (const QString& t : m_texts)
        results += t.size();
    for (const QString& a : m_childAttributes)
        results += a.size();
    // What the XML reader was given and has not read yet, as it holds it.
    const qint64 unread = qMax<qint64>(0, m_fed - m_xml.characterOffset());
    return m_raw.size() + 2 * (m_text.size() + unread + results);
}

OnvifAnswerReader::State OnvifAnswerReader::refuse(const QString& error)
{
    m_state = State::Refused;
    m_error = error;
    m_raw.clear();
    m_text.clear();
    m_run.clear();
    m_xml.clear();
    return m_state;
}

OnvifAnswerReader::State OnvifAnswerReader::read(const QDeadlineTimer& until)
{
    if (m_state == State::Read || m_state == State::Refused)
        return m_state;
    bool worked = false;
    for (;;) {
        if (m_state == State::Refused)
            return m_state;
        if (worked && until.hasExpired())
            return m_state = State::Working;
        worked = true;
        if (!m_hungry) {
            if (!readToken())
                return m_state;
            continue;
        }
        if (m_scanned < m_text.size()) {
            if (!scanPiece())
                return m_state;
            feedReader();
            continue;
        }
        if (!m_raw.isEmpty() && (m_codec || chooseCodec())) {
            if (const int n = decodable()) {
                decodePiece(n);
                continue;
            }
        }
        if (m_state == State::Refused)
            return m_state;
        if (!m_finished)
            return m_state = State::NeedBytes;
        // All bytes are in and read.
        if (!m_codec && !chooseCodec())
            return m_state;
        if (!m_cutChecked) {
            m_cutChecked = true;
            // A character the end cuts off: text decoded whole ends in a
            // replacement character, which the reader must see too; a
            // parser of the bytes drops it.
            if (!m_utf8 && m_convert.remainingChars > 0 && m_bytes == Bytes::Text) {
                m_text += QChar(QChar::ReplacementCharacter);
                ++m_characters;
                continue;
            }
        }
        if (!m_rootClosed || m_scan != Scan::Text)
            return refuse(m_xml.hasError() ? m_xml.errorString() : QStringLiteral("Premature end of document."));
        m_run.clear();
        return m_state = State::Read;
    }
}

bool OnvifAnswerReader::chooseCodec()
{
    // The declaration, when there is one, is whole once a '>' came.
    if (!m_finished && m_raw.size() < 256 && !m_raw.contains('>'))
        return false;
    const QByteArray head = m_raw.left(256);
    QTextCodec* codec = QTextCodec::codecForUtfText(head, nullptr);
    if (!codec && head.startsWith(QByteArray("<\0?\0", 4)))
        codec = QTextCodec::codecForName("UTF-16LE");
    if (!codec && head.startsWith(QByteArray("\0<\0?", 4)))
        codec = QTextCodec::codecForName("UTF-16BE");
    if (!codec && m_bytes == Bytes::Declared) {
        // An encoding nobody knows reads as UTF-8, as QDomDocument reads it.
        static const QRegularExpression declared(
            QStringLiteral("^<\\?xml\\s[^>]*encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
        const QString name = declared.match(QString::fromLatin1(head)).captured(1);
        if (!name.isEmpty())
            codec = QTextCodec::codecForName(name.toLatin1());
    }
    if (!codec)
        codec = QTextCodec::codecForName("UTF-8");
    m_utf8 = codec->mibEnum() == 106;
    m_codec = codec;
    return true;
}

int OnvifAnswerReader::decodable() const
{
    const int n = qMin(m_raw.size(), kDecodeBytes);
    if (!m_utf8 || (m_finished && n == m_raw.size()))
        return n;
    // QString::fromUtf8 reads each bad byte as a character of its own: a
    // run decoded alone reads as it does within the whole when it ends
    // after an ASCII byte, which no character holds. Without one (a long
    // run of non-ASCII text), before the start of the last character.
    const uchar* p = reinterpret_cast<const uchar*>(m_raw.constData());
    for (int i = n - 1; i >= 0; --i)
        if (p[i] < 0x80)
            return i + 1;
    for (int i = n - 1; i > 0; --i)
        if (p[i] >= 0xC0)
            return i;
    return n < kDecodeBytes ? 0 : n;
}

void OnvifAnswerReader::decodePiece(int bytes)
{
    QString text;
    if (m_utf8) {
        int n = bytes;
        // The bytes' end cuts a character off: a parser of the bytes drops
        // it, text decoded whole ends in a replacement character.
        if (m_bytes == Bytes::Declared && m_finished && n == m_raw.size())
            n -= cutOff(m_raw.constData(), n);
        text = QString::fromUtf8(m_raw.constData(), n);
    } else {
        text = m_codec->toUnicode(m_raw.constData(), bytes, &m_convert);
    }
    m_raw.remove(0, bytes);
    if (m_atStart && !text.isEmpty()) {
        m_atStart = false;
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        // The characters are decoded: an encoding the declaration names is
        // no longer theirs, and the XML reader is not told of it.
        static const QRegularExpression encoding(QStringLiteral("\\s+encoding\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
        const int end = text.indexOf(QLatin1String("?>"));
        if (text.startsWith(QLatin1String("<?xml")) && end > 0)
            text = text.left(end).remove(encoding) + text.mid(end);
    }
    m_characters += text.size();
    m_text += text;
}

bool OnvifAnswerReader::scanPiece()
{
    const int end = qMin(m_text.size(), m_scanned + kScanChars);
    const QChar* p = m_text.constData();
    for (int at = m_scanned; at < end; ++at) {
        if (!scanChar(p[at], at))
            return false;
    }
    m_scanned = end;
    return true;
}

// One character of the markup, as a parser will take it: a start tag's
// attributes are its '=' outside quoted values; comments, CDATA, processing
// instructions and declarations hold no markup.
bool OnvifAnswerReader::scanChar(QChar c, int at)
{
    // No XML holds one, and the XML reader takes one for the end of what
    // it was given, so that how the characters came would decide.
    if (c.isNull())
        return refuse(QStringLiteral("a NUL character")) != State::Refused;
    switch (m_scan) {
    case Scan::Text:
        if (c == QLatin1Char('<')) {
            m_scan = Scan::Open;
            m_head = QStringLiteral("<");
            m_constructAt = at;
        } else if (m_elements > 0 && m_depth == 0 && !c.isSpace()) {
            refuse(QStringLiteral("Extra content at end of document."));
        }
        break;
    case Scan::Open:
        m_head += c;
        classify(at);
        break;
    case Scan::StartTag:
        if (!m_quote.isNull()) {
            if (c == m_quote)
                m_quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            m_quote = c;
        } else if (c == QLatin1Char('=')) {
            if (++m_attributes > kMaxAttributes)
                refuse(QStringLiteral("more than %1 attributes in one element").arg(kMaxAttributes));
        } else if (c == QLatin1Char('>') || c == QLatin1Char('<')) {
            // An empty-element tag ("/>") holds nothing.
            if (c == QLatin1Char('<') || m_prev != QLatin1Char('/')) {
                if (++m_depth > kMaxDepth) {
                    refuse(QStringLiteral("nested deeper than %1 elements").arg(kMaxDepth));
                    break;
                }
            }
            m_scan = Scan::Text;
            if (c == QLatin1Char('<'))
                return scanChar(c, at);
        }
        m_prev = c;
        break;
    case Scan::EndTag:
    case Scan::Declaration:
        if (c == QLatin1Char('>'))
            m_scan = Scan::Text;
        break;
    case Scan::Comment:
    case Scan::CData:
    case Scan::Instruction: {
        const QChar mark = m_scan == Scan::Comment ? QLatin1Char('-') : m_scan == Scan::CData ? QLatin1Char(']') : QLatin1Char('?');
        const bool twice = m_scan != Scan::Instruction;
        if (c == QLatin1Char('>') && m_prev == mark && (!twice || m_prev2 == mark))
            m_scan = Scan::Text;
        m_prev2 = m_prev;
        m_prev = c;
        break;
    }
    }
    return m_state != State::Refused;
}

// The kind of the construct whose first characters are m_head, as soon as
// they tell it; the characters past its mark are then taken as its own.
void OnvifAnswerReader::classify(int at)
{
    static const QString kComment = QStringLiteral("<!--");
    static const QString kCData = QStringLiteral("<![CDATA[");
    static const QString kDoctype = QStringLiteral("<!DOCTYPE");
    const QString head = m_head;
    const bool afterRoot = m_elements > 0 && m_depth == 0;
    int mark = 0;
    if (head == kComment) {
        m_scan = Scan::Comment;
    } else if (head == kCData) {
        m_scan = Scan::CData;
    } else if (head == kDoctype) {
        refuse(QStringLiteral("declares a DTD"));
        return;
    } else if (head.at(1) == QLatin1Char('/')) {
        if (--m_depth < 0) {
            refuse(QStringLiteral("an end tag without its start"));
            return;
        }
        m_scan = Scan::EndTag;
        mark = 2;
    } else if (head.at(1) == QLatin1Char('?')) {
        m_scan = Scan::Instruction;
    } else if (head.at(1) == QLatin1Char('!')) {
        if (kComment.startsWith(head) || kCData.startsWith(head) || kDoctype.startsWith(head))
            return; // more characters tell
        m_scan = Scan::Declaration;
        mark = 2;
    } else {
        if (++m_elements > kMaxElements) {
            refuse(QStringLiteral("more than %1 elements").arg(kMaxElements));
            return;
        }
        m_scan = Scan::StartTag;
        m_attributes = 0;
        m_quote = QChar();
        mark = 1;
    }
    if (afterRoot && m_scan != Scan::Comment && m_scan != Scan::Instruction) {
        refuse(QStringLiteral("Extra content at end of document."));
        return;
    }
    m_prev = head.at(mark > 0 ? mark - 1 : head.size() - 1);
    m_prev2 = QChar();
    if (m_scan == Scan::Comment || m_scan == Scan::CData || m_scan == Scan::Instruction)
        m_prev = QChar();
    for (int i = qMax(mark, 1); mark > 0 && i < head.size(); ++i) {
        if (!scanChar(head.at(i), at - (head.size() - 1 - i)))
            return;
    }
}

void OnvifAnswerReader::feedReader()
{
    // Up to the construct under way: a start tag reaches the reader only
    // once its attributes are counted.
    const int safe = m_scan == Scan::Text ? m_scanned : m_constructAt;
    if (safe <= 0)
        return;
    // Past the root element the reader is done; the count above has
    // checked that only comments, instructions and blanks follow.
    if (!m_rootClosed) {
        m_xml.addData(m_text.left(safe));
        m_fed += safe;
        m_hungry = false;
    }
    m_text.remove(0, safe);
    m_scanned -= safe;
    m_constructAt -= safe;
}

bool OnvifAnswerReader::readToken()
{
    switch (m_xml.readNext()) {
    case QXmlStreamReader::Invalid:
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            m_hungry = true;
            return true;
        }
        refuse(QStringLiteral("line %1, column %2: %3")
                   .arg(m_xml.lineNumber())
                   .arg(m_xml.columnNumber())
                   .arg(m_xml.errorString()));
        return false;
    case QXmlStreamReader::DTD:
        refuse(QStringLiteral("declares a DTD"));
        return false;
    case QXmlStreamReader::StartElement:
        flushRun();
        startElement();
        return true;
    case QXmlStreamReader::EndElement:
        flushRun();
        endElement();
        if (m_rootClosed)
            m_hungry = true;
        return true;
    case QXmlStreamReader::Characters:
        if (std::any_of(m_textLevel.cbegin(), m_textLevel.cend(), [](int level) { return level >= 0; })) {
            // A text made of blanks alone is no text, as the DOM has it; a
            // CDATA section is text of its own.
            if (m_xml.isCDATA()) {
                flushRun();
                m_run = m_xml.text().toString();
                m_runCounts = true;
                flushRun();
            } else {
                m_run += m_xml.text();
                m_runCounts = m_runCounts || !m_xml.isWhitespace();
            }
        }
        return true;
    case QXmlStreamReader::EndDocument:
        m_hungry = true;
        return true;
    default:
        flushRun();
        return true;
    }
}

void OnvifAnswerReader::flushRun()
{
    if (m_runCounts) {
        for (int i = 0; i < m_textLevel.size(); ++i)
            if (m_textLevel.at(i) >= 0)
                m_texts[i] += m_run;
    }
    m_run.clear();
    m_runCounts = false;
}

void OnvifAnswerReader::startElement()
{
    ++m_level;
    const QString tag = m_xml.qualifiedName().toString();
    if (!m_scopeFound && m_query.scope.matches(tag)) {
        m_scopeFound = true;
        m_scopeLevel = m_level;
    } else if (m_scopeLevel >= 0 && m_level == m_scopeLevel + 1 && !m_query.childAttribute.isEmpty()) {
        m_childAttributes.append(m_xml.attributes().value(m_query.childAttribute).toString());
    }
    if (m_scopeLevel < 0)
        return;
    for (int i = 0; i < m_query.texts.size(); ++i) {
        if (!m_textFound.at(i) && m_query.texts.at(i).matches(tag)) {
            m_textFound[i] = true;
            m_textLevel[i] = m_level;
        }
    }
}

void OnvifAnswerReader::endElement()
{
    for (int& level : m_textLevel)
        if (level == m_level)
            level = -1;
    if (m_scopeLevel == m_level)
        m_scopeLevel = -1;
    if (--m_level == 0)
        m_rootClosed = true;
}
