/*
 * Turns a text into positioned glyph runs by one of two paths. Text made only of plain characters
 * is put together from glyph indexes and advances looked up once per character; text with any
 * other goes through a full layout, kept per distinct text. Both give glyphs from x = 0 with the
 * baseline at y = 0, so a caller places either the same way.
 */
#include "traffic_view/cached_glyphs.h"

#include <algorithm>

#include <QList>
#include <QTextLayout>
#include <QPointF>

namespace meter::traffic_view {

namespace {

bool plain(QChar c)
{
    static const QString kPlain = QStringLiteral("0123456789ABCDEFTRXx :.-…");
    return kPlain.contains(c);
}

} // namespace

CachedGlyphs::CachedGlyphs(const QFont& font) : m_shapingFont(font), m_font(QRawFont::fromFont(font)) {}

const CachedGlyphs::Line& CachedGlyphs::shaped(const QString& text)
{
    const auto found = m_shaped.constFind(text);
    if (found != m_shaped.constEnd())
        return *found;
    if (m_shaped.size() >= kShapedTexts)
        m_shaped.clear();
    QTextLayout layout(text, m_shapingFont);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    Line result;
    result.width = line.isValid() ? line.naturalTextWidth() : 0;
    // The layout's glyphs sit on its first line's baseline; moved onto y = 0.
    const qreal baseline = line.isValid() ? line.ascent() : 0;
    for (QGlyphRun run : layout.glyphRuns()) {
        QList<QPointF> positions = run.positions();
        for (QPointF& at : positions)
            at.ry() -= baseline;
        // positions() gave a copy, so the moved points have to be set back.
        run.setPositions(positions);
        result.glyphs.append(run);
    }
    return *m_shaped.insert(text, result);
}

const CachedGlyphs::Glyph& CachedGlyphs::glyph(QChar c)
{
    const auto found = m_glyphs.constFind(c.unicode());
    if (found != m_glyphs.constEnd())
        return *found;
    Glyph glyph;
    const QList<quint32> indexes = m_font.glyphIndexesForString(QString(c));
    if (indexes.size() == 1 && indexes.front() != 0) {
        glyph.index = indexes.front();
        glyph.advance = m_font.advancesForGlyphIndexes(indexes).front().x();
    }
    // A character the font lacks is kept too, with index 0, so it is not looked up again.
    return *m_glyphs.insert(c.unicode(), glyph);
}

std::optional<CachedGlyphs::Line> CachedGlyphs::layout(const QString& text)
{
    if (!m_font.isValid())
        return std::nullopt;
    // Empty text passes this test and yields an empty run of width 0.
    if (!std::all_of(text.begin(), text.end(), plain))
        return shaped(text);
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(text.size());
    positions.reserve(text.size());
    qreal x = 0;
    for (const QChar c : text) {
        const Glyph& g = glyph(c);
        if (g.index == 0)
            return std::nullopt;
        indexes.append(g.index);
        positions.append(QPointF(x, 0));
        // With advances of 7, three characters start at 0, 7 and 14, and the width ends at 21.
        x += g.advance;
    }
    QGlyphRun run;
    run.setRawFont(m_font);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    return Line{{run}, x, true};
}

} // namespace meter::traffic_view
