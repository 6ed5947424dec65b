// Gathering the mesh file's views from the plot model.
#include "plot/writers/msh_views.h"

namespace vorn_plot {

std::vector<MshView> MshViews(PlotModel const& model) {
    PlotGeometry const& geometry = model.geometry;
    std::vector<MshView> views;
    // `each` passes its candidates to the function it is given, which keeps an element only if all
    // its nodes have a value: one node without drops the whole element from this view.
    auto view = [&](char const* name, auto const& each) {
        MshView v;
        v.name = name;
        each([&](std::size_t index, std::array<double, 4> const& values) {
            int const n = geometry.elements[index].element->node_count;
            // Only the first n values count; a triangle's fourth slot is not looked at.
            for (int j = 0; j < n; ++j)
                if (!HasValue(values[static_cast<std::size_t>(j)])) return;
            v.elements.push_back(index);
            v.values.push_back(values);
        });
        if (!v.elements.empty()) views.push_back(std::move(v));
    };
    view(kWallThicknessView, [&](auto const& add) {
        for (std::size_t i = 0; i < geometry.face_elements; ++i)
            add(i, geometry.elements[i].element->values);
    });
    view(kRangeMeshView, [&](auto const& add) {
        // range_to_element and range_values run in parallel. The index points into
        // geometry.elements, so one element may carry values both here and in another view.
        for (std::size_t k = 0; k < geometry.range_to_element.size(); ++k)
            add(geometry.range_to_element[k], geometry.range_values[k]);
    });
    view(kFillerView, [&](auto const& add) {
        for (std::size_t i = geometry.face_elements; i < geometry.elements.size(); ++i)
            if (geometry.elements[i].mesh->role == MeshRole::Filler)
                add(i, geometry.elements[i].element->values);
    });
    MshView gaps;
    gaps.name = kNoResultView;
    for (std::size_t i = 0; i < geometry.elements.size(); ++i) {
        PlotElement const& e = geometry.elements[i];
        // Elements that only the range mesh holds are not counted as gaps.
        if (i >= geometry.face_elements && e.mesh->role != MeshRole::Filler) continue;
        bool valued = true;
        for (int j = 0; j < e.element->node_count; ++j)
            valued = valued && HasValue(e.element->values[static_cast<std::size_t>(j)]);
        if (valued) continue;
        gaps.elements.push_back(i);
        // A placeholder, not a thickness: the option file gives this view a range of its own, 0 to
        // 1, in one grey band.
        gaps.values.push_back({0.0, 0.0, 0.0, 0.0});
    }
    if (!gaps.elements.empty()) views.push_back(std::move(gaps));
    return views;
}

}  // namespace vorn_plot
