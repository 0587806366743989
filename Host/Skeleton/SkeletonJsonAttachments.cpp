// The attachments of a skin: regions, meshes (unweighted, or weighted to
// several bones), meshes linked to another's geometry, bounding boxes,
// paths, points and clipping polygons.
#include "Host/Skeleton/SkeletonJsonValues.h"
#include "Host/Skeleton/SkeletonReaders.h"

namespace skel::json {

namespace {

// Clipping polygons are cut into triangles, and paths measured, each time
// they are used: far beyond real ones, and bounded for hostile files.
constexpr int32_t kMostClippingVertices = 64;
constexpr int32_t kMostPathVertices = 1024;

// "vertices" for an attachment of count vertices: x, y pairs when the list
// holds exactly that many, else weighted (per vertex a bone count, then
// bone, x, y, weight per bone).
void ReadVertices(json_object* map, const std::string& name, int32_t count, const SkeletonData& data,
                  Attachment& a, bool alwaysWeighted) {
    // Sets the layout that ReadDeform's size calculation depends on: either two numbers per
    // vertex, or exactly one count per vertex plus four numbers per weight.
    a.vertexCount = count;
    a.vertices = Floats(map, "vertices");
    // The length alone can mislead, which is why alwaysWeighted exists. Four vertices with 0, 0, 0
    // and 1 bones take 1 + 1 + 1 + 5 = 8 numbers, just as 4 plain pairs do.
    if (!alwaysWeighted && a.vertices.size() == size_t(count) * 2) return;
    a.weighted = true;
    // k walks the list by variable steps. A vertex with two bones takes 1 + 2 * 4 = 9 numbers, so
    // the next vertex's count is found only by reading this one.
    size_t k = 0;
    for (int32_t v = 0; v < count; ++v) {
        if (k >= a.vertices.size()) Fail("attachment \"" + name + "\" has too few vertices");
        float bones = a.vertices[k++];
        // Checked before the cast to int32_t, so the loop below runs a whole number of times and
        // at most once per bone of the skeleton.
        if (bones < 0 || bones != std::floor(bones) || bones > float(data.bones.size()))
            Fail("attachment \"" + name + "\" has a bad bone count");
        for (int32_t j = 0; j < int32_t(bones); ++j, k += 4) {
            if (k + 4 > a.vertices.size()) Fail("attachment \"" + name + "\" has too few vertices");
            // Called for its check alone. The bone index stays in the list as a float, and later
            // users convert it themselves.
            Index(a.vertices[k], data.bones.size(), "attachment \"" + name + "\" names a bone that does not exist");
        }
    }
    if (k != a.vertices.size()) Fail("attachment \"" + name + "\" has more vertices than its count");
}

int32_t VertexCount(json_object* map, const std::string& name) {
    // The fallback of -1 stands for a missing count, and a negative one in the file is treated
    // alike. The count then comes from the list as x, y pairs, so 8 numbers give 4 vertices.
    float n = Number(map, "vertexCount", -1);
    if (n < 0) return int32_t(Floats(map, "vertices").size() / 2);
    return Index(n, kMostItems, "\"" + name + "\" has a bad vertex count");
}

const AtlasRegion& RegionOf(const Atlas& atlas, const std::string& path) {
    const AtlasRegion* r = atlas.FindRegion(path);
    if (!r) Fail("region \"" + path + "\" is not in the atlas");
    return *r;
}

// Must run before MeshUVs, which reads the region stored here. The region is copied into the
// attachment, so a linked mesh can have another region than its parent.
void TakeRegion(Attachment& a, const Atlas& atlas, const std::string& path) {
    const AtlasRegion& region = RegionOf(atlas, path);
    const AtlasPage& page = atlas.PageOf(region);
    a.region = region;
    a.texture = page.texture;
    a.pageName = page.name;
}

// Texture coordinates within the region, onto the page.
void MeshUVs(Attachment& a) {
    const AtlasRegion& region = a.region;
    a.uvs.resize(a.regionUVs.size());
    // The region's extent on the page. For u 0.25 to 0.75 and v 0 to 0.5 both are 0.5, so the
    // point s 0.5, t 0.25 lands at u 0.5, v 0.125.
    float w = region.u2 - region.u, h = region.v2 - region.v;
    for (size_t i = 0; i + 1 < a.regionUVs.size(); i += 2) {
        float s = a.regionUVs[i], t = a.regionUVs[i + 1];
        // A rotated region lies on its side on the page, so s runs along v and t runs backwards
        // along u. The same point then lands at u 0.25 + 0.75 * 0.5 = 0.625 and v 0.25.
        if (region.rotate) {
            a.uvs[i] = region.u + (1 - t) * w;
            a.uvs[i + 1] = region.v + s * h;
        } else {
            a.uvs[i] = region.u + s * w;
            a.uvs[i + 1] = region.v + t * h;
        }
    }
}

void ReadMesh(const std::string& name, json_object* map, const SkeletonData& data, Attachment& a, bool alwaysWeighted) {
    a.regionUVs = Floats(map, "uvs");
    if (a.regionUVs.size() % 2 != 0) Fail("mesh \"" + name + "\" has an odd number of texture coordinates");
    // Triangle indices are stored in 16 bits. With at most 65535 vertices the highest index is
    // 65534, so the cast below loses nothing.
    if (a.regionUVs.size() / 2 > 65535) Fail("mesh \"" + name + "\" has too many vertices");
    // The vertex count comes from the texture coordinates, one pair per vertex, and ReadVertices
    // must run before the triangles because their indices are checked against it.
    ReadVertices(map, name, int32_t(a.regionUVs.size() / 2), data, a, alwaysWeighted);
    // The kind follows the layout that was found, not the type's name, so a plain "mesh" with
    // weighted vertices becomes a skinned one.
    a.kind = a.weighted ? ATTACHMENT_SKINNED_MESH : ATTACHMENT_MESH;
    std::vector<float> triangles = Floats(map, "triangles");
    if (triangles.size() % 3 != 0) Fail("mesh \"" + name + "\" has a partial triangle");
    for (float t : triangles)
        a.triangles.push_back(uint16_t(Index(t, size_t(a.vertexCount), "mesh \"" + name + "\" has a triangle index out of range")));
    MeshUVs(a);
}

}  // namespace

std::unique_ptr<Attachment> ReadAttachment(const std::string& name, int32_t slot, json_object* map,
                                           const SkeletonData& data, const Atlas& atlas,
                                           std::vector<LinkedMesh>& linked) {
    std::string type = Text(map, "type", "region");
    // Without "path" the attachment's own name is looked up in the atlas.
    std::string path = Text(map, "path", name.c_str());
    if (type == "region") {
        const AtlasRegion& region = RegionOf(atlas, path);
        auto a = Attachment_FromRegion(name, region, atlas.PageOf(region));
        a->x = Number(map, "x", 0);
        a->y = Number(map, "y", 0);
        a->scaleX = Number(map, "scaleX", 1);
        a->scaleY = Number(map, "scaleY", 1);
        a->rotation = Number(map, "rotation", 0);
        a->width = Number(map, "width", 32);
        a->height = Number(map, "height", 32);
        // Comes after the fields above are set, so that it works from their final values.
        a->UpdateOffset();
        return a;
    }
    auto a = std::make_unique<Attachment>();
    a->name = name;
    if (type == "boundingbox" || type == "clipping" || type == "path") {
        a->kind = type == "boundingbox" ? ATTACHMENT_BOUNDING_BOX : type == "clipping" ? ATTACHMENT_CLIPPING : ATTACHMENT_PATH;
        ReadVertices(map, name, VertexCount(map, name), data, *a, false);
        if ((a->kind == ATTACHMENT_CLIPPING && a->vertexCount > kMostClippingVertices) ||
            (a->kind == ATTACHMENT_PATH && a->vertexCount > kMostPathVertices))
            Fail("\"" + name + "\" has too many vertices");
        // "end" is optional, and without it endSlot keeps its default. Once given, it has to name
        // an existing slot.
        if (a->kind == ATTACHMENT_CLIPPING && Member(map, "end")) {
            std::string end = Text(map, "end", nullptr);
            a->endSlot = data.FindSlot(end);
            if (a->endSlot < 0) Fail("clipping \"" + name + "\" ends at slot \"" + end + "\" that does not exist");
        }
        if (a->kind == ATTACHMENT_PATH) {
            a->closed = Bool(map, "closed", false);
            a->constantSpeed = Bool(map, "constantSpeed", true);
            a->lengths = Floats(map, "lengths");
        }
        return a;
    }
    if (type == "point") {
        a->kind = ATTACHMENT_POINT;
        a->x = Number(map, "x", 0);
        a->y = Number(map, "y", 0);
        a->rotation = Number(map, "rotation", 0);
        return a;
    }
    if (type == "linkedmesh") {
        TakeRegion(*a, atlas, path);
        // Provisional, like the empty geometry: ResolveLinkedMeshes replaces it with the parent's
        // kind.
        a->kind = ATTACHMENT_MESH;
        bool deform = Member(map, "deform") ? Bool(map, "deform", true) : Bool(map, "ffd", true);
        // The raw pointer stays valid when the unique_ptr is handed to the caller, but the caller
        // must keep the attachment alive until the links are resolved. "parent" is required, while
        // "skin" falls back to "default".
        linked.push_back({a.get(), Text(map, "skin", "default"), slot, Text(map, "parent", nullptr), deform});
        return a;
    }
    // These two type names promise weighted vertices, so ReadVertices is told not to judge by the
    // list's length.
    const bool old = type == "skinnedmesh" || type == "weightedmesh";
    if (type != "mesh" && !old) Fail("attachment \"" + name + "\" has unknown type \"" + type + "\"");
    TakeRegion(*a, atlas, path);
    ReadMesh(name, map, data, *a, old);
    return a;
}

void ResolveLinkedMeshes(const SkeletonData& data, const std::vector<LinkedMesh>& linked, const Atlas&) {
    for (const LinkedMesh& l : linked) {
        const Skin* skin = data.FindSkin(l.skin);
        if (!skin) Fail("linked mesh \"" + l.mesh->name + "\" names skin \"" + l.skin + "\" that does not exist");
        // The parent is sought under the linked mesh's own slot, though it may be in another skin.
        const Attachment* parent = skin->Find(l.slot, l.parent);
        if (!parent || (parent->kind != ATTACHMENT_MESH && parent->kind != ATTACHMENT_SKINNED_MESH))
            Fail("linked mesh \"" + l.mesh->name + "\" names mesh \"" + l.parent + "\" that does not exist");
        // Refusing chains, and a mesh linked to itself, means the parent's geometry is already
        // complete, so the order of the list does not matter.
        for (const LinkedMesh& other : linked)
            if (other.mesh == parent) Fail("linked mesh \"" + l.mesh->name + "\" links to another linked mesh");
        Attachment& a = *l.mesh;
        a.kind = parent->kind;
        a.weighted = parent->weighted;
        a.vertices = parent->vertices;
        a.vertexCount = parent->vertexCount;
        a.triangles = parent->triangles;
        a.regionUVs = parent->regionUVs;
        // The page coordinates are computed anew rather than copied, because this mesh has its own
        // region.
        MeshUVs(a);
        // Null when the mesh does not follow its parent's deform keys. Otherwise it is a plain
        // pointer, so the parent has to live as long as this mesh uses it.
        a.deformParent = l.deform ? parent : nullptr;
    }
}

}  // namespace skel::json
