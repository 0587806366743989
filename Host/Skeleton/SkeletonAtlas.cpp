// The atlas text: blocks separated by blank lines, each a page (its image
// name, then "key: value" lines) followed by its regions (a name line,
// then indented "key: value" lines).
#include <cstdlib>
#include <string_view>

#include "Host/Skeleton/SkeletonReaders.h"

namespace skel {

namespace {

// Upper bound for each number Pair accepts. With x and width both capped at 65536, the sums in
// FinishRegion reach 131072 at most and cannot overflow an int32_t.
constexpr int32_t kLargestSide = 1 << 16;

// Carriage returns count as blanks, so text with CRLF line ends reads the same as text with LF.
// The result is a view into the caller's text and copies nothing.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// "a, b" into two integers within the atlas's limits.
bool Pair(std::string_view value, int32_t& a, int32_t& b, int32_t low) {
    size_t comma = value.find(',');
    if (comma == std::string_view::npos) return false;
    auto number = [low](std::string_view text, int32_t& out) {
        // strtol needs a terminated string, hence the copy. The check on end refuses trailing text
        // such as "12px", and a value too long for a long comes back as its limit, which the range
        // check then refuses.
        std::string s(Trim(text));
        if (s.empty()) return false;
        char* end = nullptr;
        long v = std::strtol(s.c_str(), &end, 10);
        if (*end != '\0' || v < low || v > kLargestSide) return false;
        out = int32_t(v);
        return true;
    };
    // When only the second number is bad, a has already been written; Atlas_Read gives up the
    // whole atlas in that case, so the half-set pair is not used.
    return number(value.substr(0, comma), a) && number(value.substr(comma + 1), b);
}

// The name is appended to the atlas's folder, so it has to stay a relative path below it: no
// leading slash, backslash, colon or ".." part. "a/../b" is refused, while "a..b" passes because
// only whole parts between slashes are compared.
bool SafePageName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// A rotated region lies on its side in the page, so its width and height swap there: a 30 by 10
// region at x 0 on a page 100 wide covers 10 across, giving u2 = 0.1. A page without a size gets
// zero coordinates instead of a division by zero. Original sizes left at zero fall back to the
// region's own size.
void FinishRegion(AtlasRegion& r, const AtlasPage& page) {
    float w = float(page.width), h = float(page.height);
    int32_t across = r.rotate ? r.height : r.width, down = r.rotate ? r.width : r.height;
    r.u = w > 0 ? float(r.x) / w : 0;
    r.v = h > 0 ? float(r.y) / h : 0;
    r.u2 = w > 0 ? float(r.x + across) / w : 0;
    r.v2 = h > 0 ? float(r.y + down) / h : 0;
    if (r.originalWidth == 0) r.originalWidth = r.width;
    if (r.originalHeight == 0) r.originalHeight = r.height;
}

}  // namespace

// Reads line by line, with expectPage and pageOpen as the state: a blank line ends the page, the
// next line names a new one, then come header fields and regions. Failure sets error and returns
// null, though createTexture may by then have run for earlier pages.
std::unique_ptr<Atlas> Atlas_Read(const char* text, size_t length, const std::string& folder,
                                  CreatePageTexture createTexture, void* user, std::string& error) {
    auto atlas = std::make_unique<Atlas>();
    std::string_view all(text, length);
    bool expectPage = true;
    AtlasRegion* region = nullptr;
    AtlasPage* page = nullptr;
    bool pageOpen = false;  // page header lines still come
    auto fail = [&](const std::string& why) {
        error = "Invalid atlas: " + why;
        return nullptr;
    };
    // Runs the callback once per page, at the first region name, a blank line or the end of the
    // text, so the header's size has been read by then.
    auto closePage = [&]() {
        if (!pageOpen) return;
        pageOpen = false;
        if (createTexture) createTexture(*page, folder + page->name, user);
    };
    size_t at = 0;
    while (at <= all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        std::string_view raw = all.substr(at, end - at);
        at = end + 1;
        std::string_view line = Trim(raw);
        // Leaving early here also guarantees that raw is not empty when raw[0] is read below.
        if (line.empty()) {
            closePage();
            expectPage = true;
            region = nullptr;
            if (end == all.size()) break;
            continue;
        }
        // strtol stops at a zero byte, so without this check Pair would take the digits before one
        // as a whole number.
        if (line.find('\0') != std::string_view::npos) return fail("a line holds a zero byte");
        size_t colon = line.find(':');
        bool indented = raw[0] == ' ' || raw[0] == '\t';
        if (expectPage) {
            if (atlas->pages.size() >= 1024) return fail("too many pages");
            // Growing the vector may move its elements, so the page pointer is taken anew after
            // each push; the old page was closed before this point. The region pointer is renewed
            // in the same way.
            atlas->pages.push_back({});
            page = &atlas->pages.back();
            page->name = std::string(line);
            if (!SafePageName(page->name)) return fail("page name \"" + page->name + "\" leaves the atlas's folder");
            expectPage = false;
            pageOpen = true;
            continue;
        }
        // Once the header is closed, an unindented line with a colon is a region's name, not a
        // field.
        if (colon != std::string_view::npos && (indented || pageOpen)) {
            std::string_view key = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
            if (pageOpen && !indented) {
                if (key == "size" && !Pair(value, page->width, page->height, 0)) return fail("page size");
                continue;  // format, filter and repeat do not matter here
            }
            if (!region) return fail("a region field before any region");
            bool ok = true;
            if (key == "rotate") region->rotate = value == "true";
            else if (key == "xy") ok = Pair(value, region->x, region->y, 0);
            else if (key == "size") ok = Pair(value, region->width, region->height, 0);
            else if (key == "orig") ok = Pair(value, region->originalWidth, region->originalHeight, 0);
            else if (key == "offset") ok = Pair(value, region->offsetX, region->offsetY, -kLargestSide);
            else if (key == "index") {
                std::string v(value);
                region->index = int32_t(std::strtol(v.c_str(), nullptr, 10));
            }
            if (!ok) return fail("region " + region->name + ": " + std::string(key));
            continue;
        }
        // A region's name line.
        closePage();
        if (!page) return fail("a region before any page");
        if (atlas->regions.size() >= 65536) return fail("too many regions");
        atlas->regions.push_back({});
        region = &atlas->regions.back();
        region->name = std::string(line);
        // An index stays valid while the page vector grows, where a pointer would not.
        region->page = int32_t(atlas->pages.size() - 1);
    }
    closePage();
    // Coordinates wait until all lines are read, because a region's fields may come in any order.
    for (AtlasRegion& r : atlas->regions) FinishRegion(r, atlas->pages[size_t(r.page)]);
    return atlas;
}

// Size comes from the packed region, not from its original size. The page's texture is taken as it
// is now, so it must be set before this call.
std::unique_ptr<Attachment> Attachment_FromRegion(const std::string& name, const AtlasRegion& region,
                                                  const AtlasPage& page) {
    auto a = std::make_unique<Attachment>();
    a->name = name;
    a->kind = ATTACHMENT_REGION;
    a->region = region;
    a->texture = page.texture;
    a->pageName = page.name;
    a->width = float(region.width);
    a->height = float(region.height);
    a->SetRegionUVs();
    a->UpdateOffset();
    return a;
}

}  // namespace skel
