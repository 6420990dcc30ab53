#pragma once

namespace rivulist {

// COM on the calling thread for as long as this lives: the folder picker
// (IFileOpenDialog) needs it.
class ComApartment {
 public:
  ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment();

 private:
  bool initialized_;
};

}  // namespace rivulist
