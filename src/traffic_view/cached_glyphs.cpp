#include "traffic_view/cached_glyphs.h"

#include <QList>
#include <QPointF>

namespace meter::traffic_view {

namespace {

bool plain(QChar c)
{
    static const QString kPlain = QStringLiteral("0123456789ABCDEFTRXx :.-…");
    return kPlain.contains(c);
}

} // namespace

CachedGlyphs::CachedGlyphs(const QFont& font) : m_font(QRawFont::fromFont(font)) {}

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
    return *m_glyphs.insert(c.unicode(), glyph);
}

std::optional<CachedGlyphs::Line> CachedGlyphs::layout(QStringView text)
{
    if (!m_font.isValid())
        return std::nullopt;
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(text.size());
    positions.reserve(text.size());
    qreal x = 0;
    for (const QChar c : text) {
        if (!plain(c))
            return std::nullopt;
        const Glyph& g = glyph(c);
        if (g.index == 0)
            return std::nullopt;
        indexes.append(g.index);
        positions.append(QPointF(x, 0));
        x += g.advance;
    }
    QGlyphRun run;
    run.setRawFont(m_font);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    return Line{run, x};
}

} // namespace meter::traffic_view
