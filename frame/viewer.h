// Which viewer a run is, and where the two viewers differ, side by side.
#pragma once

namespace frame {

enum class Viewer { Detail, Listing };

// A value for each viewer: {detail viewer, listing viewer}.
template <typename T>
struct PerViewer {
  T Detail;
  T Listing;
  T For(Viewer viewer) const { return viewer == Viewer::Listing ? Listing : Detail; }
};

}  // namespace frame
