#include "companion/formats/map_output.h"

#include "companion/formats/export_obj.h"
#include "meshio/writer.h"

namespace diskmap::companion {

PendingText prepareMapOutput(const Mesh& mesh, const MapOutputForm& form) {
    if (!form.obj)
        return prepareMeshText(
            mesh, {.coordinates = form.doubles ? form.digits : kGeneralDigits, .uv = form.digits});
    ObjOptions asExported;
    asExported.writerCornerOrder = true;
    asExported.pointDigits = form.doubles ? form.digits : kShortestDigits;
    asExported.uvDigits = form.digits;
    return prepareObjText(mesh, asExported);
}

void appendFilledMapOutput(std::string& out, const PendingText& pending, const MapOutputForm& form,
                           std::span<const Vector2> uv) {
    if (form.obj)
        appendFilledObjText(out, pending, uv, form.digits);
    else
        appendFilledMeshText(out, pending, uv, {.uv = form.digits});
}

}  // namespace diskmap::companion
