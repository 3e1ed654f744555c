#pragma once

#include <optional>

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QStringView>

namespace meter::traffic_view {

/// Glyphs of one font looked up once per character, so that a short line of
/// text is drawn without shaping it again. The traffic list paints every new
/// row once and most of its cells are hex, digits and Latin letters; shaping
/// each cell took most of the list's painting. Only characters that shaping
/// never joins or kerns in usual fonts are taken (digits, upper-case hex, the
/// few marks of times and bytes); text with any other, or one the font lacks,
/// is left to shaping (words would lose their ligatures, "fi" and the like).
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

} // namespace meter::traffic_view
