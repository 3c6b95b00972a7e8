#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCodec>
#include <QXmlStreamReader>

// Reads one XML answer as its bytes arrive, a piece at a time, for what a
// query names; bytes in, texts out, no sockets. Answers are read without
// namespace processing, so tag names keep their prefixes.
//
// Every character is counted before the XML reader sees it: a start tag's
// attributes (the reader's check for repeated names costs the square of
// them), the elements, their depth, and any DTD (refused: its entities
// could expand without limit). Bytes are decoded first, so that the counts
// see the characters the reader sees; bytes that are no character of the
// encoding read as U+FFFD, as QString::fromUtf8 and QDomDocument read them.
class OnvifAnswerReader
{
public:
    // An element's name: its tag (prefix included) contains `name`, or,
    // with `local`, the tag without its prefix is exactly `name`.
    struct Name
    {
        QString name;
        bool local = false;
        bool matches(const QString& tag) const;
    };
    // The first element (in document order) whose name matches `scope`;
    // below it, itself included, the text of the first element matching
    // each of `texts` (all the text below that element, as a DOM element's
    // text()); and the attribute `childAttribute` of each of its child
    // elements.
    struct Query
    {
        Name scope;
        QList<Name> texts;
        QString childAttribute;
    };

    // The bounds of an answer.
    static constexpr int kMaxDepth = 64;
    // A camera's widest element is its envelope, where firmware declares
    // every namespace it knows (some sixty); 256 leaves room for four times
    // that and bounds the reader's check to about 0.1 s for a whole 1 MiB
    // answer. A full 1 MiB GetProfiles answer has some 25,000 elements.
    static constexpr int kMaxAttributes = 256;
    static constexpr int kMaxElements = 50000;

    // How the bytes become characters. Text: a SOAP answer's body, decoded
    // as UTF-8 before it is parsed, so that its XML declaration names no
    // encoding (a camera may declare utf-16 over UTF-8 bytes); a byte order
    // mark, or the shape of UTF-16, still names one. Declared: XML bytes as
    // a parser reads them (byte order mark, UTF-16 shape, the encoding the
    // declaration names, else UTF-8), as a discovery datagram is read.
    enum class Bytes { Text, Declared };

    explicit OnvifAnswerReader(const Query& query, Bytes bytes = Bytes::Text);
    OnvifAnswerReader(const OnvifAnswerReader&) = delete;
    OnvifAnswerReader& operator=(const OnvifAnswerReader&) = delete;

    // The next bytes of the answer; finish() once there are no more.
    void feed(const QByteArray& bytes);
    void finish();

    enum class State {
        NeedBytes, // all that came is read; more must come (or finish())
        Working,   // `until` passed with work left
        Read,      // a whole document, within the bounds: the results hold
        Refused,   // no XML, or past a bound: see error()
    };
    // Reads until the answer is read or refused, the bytes run out, or
    // `until` passes, looking at the clock between small pieces of work
    // (a start tag, 16 K characters): it always does one.
    State read(const QDeadlineTimer& until = QDeadlineTimer(QDeadlineTimer::Forever));
    State state() const { return m_state; }
    QString error() const { return m_error; }

    bool found() const { return m_scopeFound; }
    // One text for each of the query's, empty when its element is missing.
    QStringList texts() const { return m_texts; }
    QList<bool> textsFound() const { return m_textFound; }
    QStringList childAttributes() const { return m_childAttributes; }

    // Characters decoded so far.
    qint64 characters() const { return m_characters; }
    // The answer's bytes held here, in whatever form: bytes not yet
    // decoded, characters not yet read, results.
    qint64 heldBytes() const;

private:
    enum class Scan { Text, Open, StartTag, EndTag, Comment, CData, Instruction, Declaration };

    State refuse(const QString& error);
    bool chooseCodec();
    // The bytes that can be decoded now: all of them, or for UTF-8 up to a
    // point where no character may be cut; 0 while more must come.
    int decodable() const;
    void decodePiece(int bytes);
    bool scanPiece();
    bool scanChar(QChar c, int at);
    void classify(int at);
    void feedReader();
    bool readToken();
    void flushRun();
    void startElement();
    void endElement();

    const Query m_query;
    const Bytes m_bytes;
    State m_state = State::NeedBytes;
    QString m_error;

    // Bytes, then characters.
    QByteArray m_raw;
    bool m_finished = false;
    QTextCodec* m_codec = nullptr;
    QTextCodec::ConverterState m_convert;
    bool m_utf8 = false; // decoded as QString::fromUtf8 decodes, a run at a time
    bool m_atStart = true;
    bool m_cutChecked = false; // a character cut off by the end was looked for
    qint64 m_characters = 0;

    // Characters counted but not yet read: m_text[0, m_scanned) is counted.
    QString m_text;
    int m_scanned = 0;
    Scan m_scan = Scan::Text;
    QString m_head;        // a construct's first characters, until its kind is known
    int m_constructAt = 0; // where the construct under way starts in m_text
    QChar m_prev, m_prev2; // the characters before, within a construct
    QChar m_quote;         // in a start tag: the quote of the value under way
    int m_attributes = 0;
    int m_elements = 0;
    int m_depth = 0;

    // The XML reader, and what it has been given.
    QXmlStreamReader m_xml;
    qint64 m_fed = 0;
    bool m_hungry = true; // the reader has read all it was given

    // The results, as the tokens come.
    int m_level = 0;
    bool m_rootClosed = false;
    bool m_scopeFound = false;
    int m_scopeLevel = -1; // while the scope element is open
    QStringList m_texts;
    QList<bool> m_textFound;
    QList<int> m_textLevel; // level of each text's element while it is open
    QStringList m_childAttributes;
    QString m_run; // the text run under way, while a text's element is open
    bool m_runCounts = false;
};
