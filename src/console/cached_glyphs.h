#pragma once

#include <optional>

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QStringView>

/// Glyphs of one font looked up once per character, so that a short line of
/// text is drawn without shaping it again. The traffic list paints every new
/// row once and most of its cells are hex, digits and Latin letters; shaping
/// each cell took most of the list's painting. Text with a character the font
/// itself lacks (one a fallback font would draw) is not laid out here.
class CachedGlyphs {
public:
    explicit CachedGlyphs(const QFont& font);

    struct Line {
        QGlyphRun glyphs; ///< from x = 0 on the baseline
        qreal width = 0;
    };
    /// The text as glyphs, or nothing when a character is not in the font.
    std::optional<Line> layout(QStringView text);
    qreal ascent() const { return m_font.ascent(); }
    qreal descent() const { return m_font.descent(); }

private:
    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
    };
    const Glyph& glyph(QChar c);

    QRawFont m_font;
    QHash<char16_t, Glyph> m_glyphs;
};
