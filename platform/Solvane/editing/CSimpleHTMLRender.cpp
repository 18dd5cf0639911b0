/*
 * Turns font markup into a BGRA picture in two stages. Setting the markup translates it into a
 * Pango span, has Pango parse it as a check and stores it; asking for the picture lays the stored
 * span out, draws it with Cairo and copies the pixels into a frame. A dirty flag links the two: a
 * changed span sets it, a finished drawing clears it, and in between the same frame is handed out
 * again. Face and text are unescaped on the way in and escaped again for the span.
 */
#include "CSimpleHTMLRender.h"

#include "CBaseException.h"
#include "Failure.h"
#include "MoorlanTypes.h"

#include <pango/pangocairo.h>

#include <cstdlib>
#include <cstring>

namespace Solvane {

namespace {

// The largest side of a text's picture, in pixels.
const int kMostSide = 8192;

// One pass from left to right that never rereads its output, so "&amp;quot;" gives "&quot;" and
// not a quotation mark. An ampersand that starts none of the table's entities is copied as it
// stands.
std::string Unescape(const std::string& s)
{
    static const struct
    {
        const char* entity;
        char c;
    } table[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool done = false;
        if (s[i] == '&') {
            for (const auto& e : table) {
                const size_t n = strlen(e.entity);
                if (s.compare(i, n, e.entity) == 0) {
                    out += e.c;
                    i += n;
                    done = true;
                    break;
                }
            }
        }
        if (!done)
            out += s[i++];
    }
    return out;
}

// Quotation marks are escaped too, so the result can stand inside a quoted span attribute as well
// as between the tags. GLib allocates the string, hence the g_free after the copy.
std::string PangoEscape(const std::string& s)
{
    gchar* e = g_markup_escape_text(s.c_str(), static_cast<gssize>(s.size()));
    std::string out(e);
    g_free(e);
    return out;
}

// The value of attribute `name` inside the opening tag, unescaped; `found` tells.
std::string Attribute(const std::string& tag, const char* name, bool& found)
{
    found = false;
    const std::string key = std::string(name) + "=\"";
    size_t at = 0;
    while ((at = tag.find(key, at)) != std::string::npos) {
        // The name has to follow a space, so a search for "size" passes over "fontsize".
        if (at == 0 || tag[at - 1] == ' ') {
            const size_t start = at + key.size();
            const size_t end = tag.find('"', start);
            if (end == std::string::npos)
                QB_FAULT(QB_ERR_BAD_PARAM, "text markup: the value of " + std::string(name) + " is not closed");
            found = true;
            return Unescape(tag.substr(start, end - start));
        }
        at += key.size();
    }
    return std::string();
}

std::string ToPango(const std::string& markup)
{
    int size = 32;
    std::string colour = "#FFFFFF", face = "Sans", style, text = markup;
    unsigned alpha = 255;
    if (markup.compare(0, 5, "<font") == 0) {
        // The first ">" ends the opening tag wherever it stands, so inside a value it must be
        // written as an entity. The text runs to the last closing tag, and what follows that is
        // dropped.
        const size_t close = markup.find('>');
        const size_t end = markup.rfind("</font>");
        if (close == std::string::npos || end == std::string::npos || end < close)
            QB_FAULT(QB_ERR_BAD_PARAM, "text markup: <font> is not closed");
        const std::string tag = markup.substr(0, close);
        text = Unescape(markup.substr(close + 1, end - close - 1));
        bool found = false;
        const std::string sizeText = Attribute(tag, "size", found);
        if (found) {
            char* stop = nullptr;
            const long n = strtol(sizeText.c_str(), &stop, 10);
            // strtol stops at the first character it cannot use: "12px" leaves stop on the "p" and
            // is refused, as is an empty value.
            if (stop == sizeText.c_str() || *stop || n < 1 || n > 1000)
                QB_FAULT(QB_ERR_BAD_PARAM, "text markup: bad size \"" + sizeText.substr(0, 16) + "\"");
            size = static_cast<int>(n);
        }
        const std::string c = Attribute(tag, "color", found);
        if (found) {
            const bool hex =
                c.size() > 1 && c[0] == '#' && c.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
            if (!hex || (c.size() != 9 && c.size() != 7))
                QB_FAULT(QB_ERR_BAD_PARAM, "text markup: bad color \"" + c.substr(0, 16) + "\"");
            // The span carries alpha as an attribute of its own, so it is split off: "#80FF0000"
            // gives alpha 128 and colour "#FF0000".
            if (c.size() == 9) {
                alpha = static_cast<unsigned>(strtoul(c.substr(1, 2).c_str(), nullptr, 16));
                colour = "#" + c.substr(3);
            } else {
                colour = c;
            }
        }
        const std::string f = Attribute(tag, "face", found);
        if (found && !f.empty())
            face = f;
        style = Attribute(tag, "fontstyle", found);
    } else {
        text = Unescape(markup);
    }
    // Pango counts size in 1024ths of a point, and a pixel is 0.75 point at 96 dpi, hence 768 a
    // pixel: 32 pixels give 24576, or 24 points. Alpha is widened from 8 to 16 bits, 128 becoming
    // 32896; 0 is raised to 1, the lowest value Pango's markup documents.
    std::string span = "<span font_family=\"" + PangoEscape(face) + "\" size=\"" + std::to_string(size * 768) + "\"" +
                       " foreground=\"" + colour + "\" alpha=\"" + std::to_string(std::max(1u, alpha * 65535u / 255u)) +
                       "\"";
    // Padding both sides with spaces makes whole words match, also the first and last: "bold" is
    // not found in "semibold".
    auto has = [&style](const char* word) {
        const std::string padded = " " + style + " ";
        return padded.find(std::string(" ") + word + " ") != std::string::npos;
    };
    if (has("underline"))
        span += " underline=\"single\"";
    if (has("strikeline"))
        span += " strikethrough=\"true\"";
    if (has("italic"))
        span += " style=\"italic\"";
    if (has("bold"))
        span += " weight=\"bold\"";
    return span + ">" + PangoEscape(text) + "</span>";
}

struct CairoSurfaceDeleter
{
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter
{
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct GObjectDeleter
{
    void operator()(void* o) const { g_object_unref(o); }
};

} // namespace

// The new span is stored only after Pango has parsed it, so refused markup leaves the earlier span
// and its picture in place. Markup that converts to the same span does not cause another drawing.
bool CSimpleHTMLRender::SetHTML(const char* markup)
{
    return QB_GUARDED(false, {
        if (!markup)
            QB_FAULT(QB_ERR_BAD_POINTER, "null pointer");
        std::string pango = ToPango(markup);
        if (!pango_parse_markup(pango.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr))
            QB_FAULT(QB_ERR_BAD_PARAM, "text markup that cannot be rendered");
        if (pango != m_pango) {
            m_pango = std::move(pango);
            m_dirty = true;
        }
        return true;
    });
}

// The frame stays owned by this object and is replaced by the first successful call after a
// change. A failed drawing leaves the dirty flag set, so the next call tries again.
CEditVideoFrame* CSimpleHTMLRender::Picture()
{
    // The size is checked before the full surface is made: 8192 passes, 8193 fails, and an extent
    // of 0 becomes 1. The layout was made for the scratch context, so it is updated for the new
    // one before drawing. The flush completes Cairo's drawing before its memory is read, and rows
    // are copied singly because stride and pitch may differ.
    return QB_GUARDED(static_cast<CEditVideoFrame*>(nullptr), {
        if (!m_dirty && m_picture)
            return m_picture.get();
        // Measured on a scratch surface, then drawn on one of the text's size.
        std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter> scratch(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
        std::unique_ptr<cairo_t, CairoDeleter> measure(cairo_create(scratch.get()));
        std::unique_ptr<PangoLayout, GObjectDeleter> layout(pango_cairo_create_layout(measure.get()));
        pango_layout_set_markup(layout.get(), m_pango.empty() ? "" : m_pango.c_str(), -1);
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout.get(), &width, &height);
        width = std::max(width, 1);
        height = std::max(height, 1);
        if (width > kMostSide || height > kMostSide)
            QB_FAIL(QB_ERR_BAD_PARAM, FailureKind::TextTooLarge, {"width", std::to_string(width)},
                    {"height", std::to_string(height)}, {"most", std::to_string(kMostSide)});
        std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter> surface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            QB_FAIL(QB_ERR_NO_MEMORY, FailureKind::NoMemory);
        {
            std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
            pango_cairo_update_layout(cr.get(), layout.get());
            pango_cairo_show_layout(cr.get(), layout.get());
        }
        cairo_surface_flush(surface.get());
        std::unique_ptr<CEditVideoFrame> picture(new CEditVideoFrame(
            false, Moorland::PIXEL_FORMAT_RGBA32, static_cast<unsigned>(width), static_cast<unsigned>(height)));
        // Cairo's ARGB32 is one native word a pixel: bytes B, G, R, A here.
        const unsigned char* src = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        unsigned bytes = 0, pitch = 0, rows = 0;
        unsigned char* dst = picture->GetBuffer(0, &bytes, &pitch, &rows);
        for (unsigned y = 0; y < rows; ++y)
            memcpy(dst + static_cast<size_t>(y) * pitch, src + static_cast<size_t>(y) * stride, bytes);
        m_picture = std::move(picture);
        m_dirty = false;
        return m_picture.get();
    });
}

} // namespace Solvane
