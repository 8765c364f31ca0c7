// velnor, the listing viewer: the central directory as one table.
#include "frame/main_sequence.h"
#include "velnor/list_run.h"
#include "velnor/listing_viewer.h"

int main(int argc, char** argv) {
  return frame::RunMainSequence(frame::Viewer::Listing, argc, argv, velnor::RunListingViewer, velnor::RunPlainListing);
}
