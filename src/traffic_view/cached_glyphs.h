#pragma once

#include <optional>

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>

namespace meter::traffic_view {

/// Glyphs of one font looked up once per character, so that a short line of
/// text is drawn without shaping it again. The traffic list paints every new
/// row once and most of its cells are hex, digits and Latin letters; shaping
/// each cell took most of the list's painting. Only characters that shaping
/// never joins or kerns in usual fonts are taken (digits, upper-case hex, the
/// few marks of times and bytes); text with any other, or one the font lacks,
/// is shaped once per distinct text and kept (words would lose their
/// ligatures, "fi" and the like, if taken glyph by glyph). The verdicts are a
/// few texts repeated on every read, shaped each time they were drawn before.
class CachedGlyphs {
public:
    explicit CachedGlyphs(const QFont& font);

    struct Line {
        QList<QGlyphRun> glyphs; ///< from x = 0 on the baseline; fallback fonts make more than one
        qreal width = 0;
        /// One glyph a character, each placed by the advances before it: the
        /// first n glyphs are what the text's first n characters alone give.
        bool byGlyph = false;
    };
    /// The text as glyphs, or nothing when a plain character is not in the font.
    std::optional<Line> layout(const QString& text);
    /// Distinct shaped texts kept before the cache starts again.
    static constexpr qsizetype kShapedTexts = 512;
    qreal ascent() const { return m_font.ascent(); }
    qreal descent() const { return m_font.descent(); }

private:
    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
    };
    const Glyph& glyph(QChar c);
    const Line& shaped(const QString& text);

    QFont m_shapingFont;
    QRawFont m_font;
    QHash<char16_t, Glyph> m_glyphs;
    QHash<QString, Line> m_shaped;
};

} // namespace meter::traffic_view
