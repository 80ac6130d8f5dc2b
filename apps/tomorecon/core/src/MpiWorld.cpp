#include "MpiWorld.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#ifdef TOMORECON_WITH_MPI
// The C interface only: the C++ bindings are deprecated and need a library of their own.
#define OMPI_SKIP_MPICXX 1
#define MPICH_SKIP_MPICXX 1
#include <mpi.h>
#endif

namespace tomorecon {
namespace {

const char* const kLaunchVariables[] = {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK"};

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "unknown host";
  return name;
}

#ifndef TOMORECON_WITH_MPI
// The world size the launcher announces, 0 where it does not say.
int AnnouncedSize() {
  for (const char* variable : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return std::atoi(value);
  }
  return 0;
}
#endif

#ifdef TOMORECON_WITH_MPI
void Check(int code, const char* what) {
  if (code == MPI_SUCCESS) return;
  char text[MPI_MAX_ERROR_STRING] = {};
  int length = 0;
  MPI_Error_string(code, text, &length);
  throw Error(std::string("MPI: ") + what + " failed: " + text);
}
#endif

}  // namespace

bool MpiWorld::Launched() {
  for (const char* variable : kLaunchVariables) {
    const char* value = std::getenv(variable);
    if (value && *value) return true;
  }
  return false;
}

bool MpiWorld::Available() {
#ifdef TOMORECON_WITH_MPI
  return true;
#else
  return false;
#endif
}

MpiWorld::MpiWorld() : host_(HostName()) {
#ifdef TOMORECON_WITH_MPI
  int provided = 0;
  // Only this thread calls MPI; the renderer's and FFTW's threads do not.
  Check(MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided), "MPI_Init_thread");
  initialised_ = true;
  // Errors come back as codes, which Check turns into messages, instead of
  // ending every process.
  MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
  Check(MPI_Comm_rank(MPI_COMM_WORLD, &rank_), "MPI_Comm_rank");
  Check(MPI_Comm_size(MPI_COMM_WORLD, &size_), "MPI_Comm_size");
#else
  if (AnnouncedSize() > 1) {
    throw Error("started by an MPI launcher as one of " + std::to_string(AnnouncedSize()) +
                " processes, but this tomorecon was built without MPI: install OpenMPI (libopenmpi-dev) and "
                "rebuild, or run it without mpirun");
  }
#endif
}

MpiWorld::~MpiWorld() {
#ifdef TOMORECON_WITH_MPI
  if (initialised_) MPI_Finalize();
#endif
}

void MpiWorld::Agree(const std::string& failure) const {
#ifdef TOMORECON_WITH_MPI
  // The lowest rank that failed, or the world size when none did.
  int mine = failure.empty() ? size_ : rank_;
  int first = size_;
  Check(MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD), "MPI_Allreduce");
  if (first == size_) return;
  int length = rank_ == first ? static_cast<int>(failure.size()) : 0;
  Check(MPI_Bcast(&length, 1, MPI_INT, first, MPI_COMM_WORLD), "MPI_Bcast");
  std::string text(static_cast<std::size_t>(length), '\0');
  if (rank_ == first) text = failure;
  if (length > 0) Check(MPI_Bcast(&text[0], length, MPI_CHAR, first, MPI_COMM_WORLD), "MPI_Bcast");
  const std::string where =
      size_ > 1 ? " (rank " + std::to_string(first) + " of " + std::to_string(size_) + ")" : "";
  throw RankFailure(text + where, rank_ == 0);
#else
  if (!failure.empty()) throw RankFailure(failure, true);
#endif
}

void MpiWorld::Barrier() const {
#ifdef TOMORECON_WITH_MPI
  Check(MPI_Barrier(MPI_COMM_WORLD), "MPI_Barrier");
#endif
}

std::string MpiWorld::Broadcast(const std::string& text) const {
#ifdef TOMORECON_WITH_MPI
  int length = rank_ == 0 ? static_cast<int>(text.size()) : 0;
  Check(MPI_Bcast(&length, 1, MPI_INT, 0, MPI_COMM_WORLD), "MPI_Bcast");
  std::string out = rank_ == 0 ? text : std::string(static_cast<std::size_t>(length), '\0');
  if (length > 0) Check(MPI_Bcast(&out[0], length, MPI_CHAR, 0, MPI_COMM_WORLD), "MPI_Bcast");
  return out;
#else
  return text;
#endif
}

std::vector<double> MpiWorld::Gather(const std::vector<double>& values) const {
#ifdef TOMORECON_WITH_MPI
  std::vector<double> all(rank_ == 0 ? values.size() * static_cast<std::size_t>(size_) : 0);
  Check(MPI_Gather(values.data(), static_cast<int>(values.size()), MPI_DOUBLE, all.data(),
                   static_cast<int>(values.size()), MPI_DOUBLE, 0, MPI_COMM_WORLD),
        "MPI_Gather");
  return all;
#else
  return values;
#endif
}

std::vector<std::string> MpiWorld::GatherText(const std::string& text) const {
#ifdef TOMORECON_WITH_MPI
  int length = static_cast<int>(text.size());
  std::vector<int> lengths(rank_ == 0 ? static_cast<std::size_t>(size_) : 0);
  Check(MPI_Gather(&length, 1, MPI_INT, lengths.data(), 1, MPI_INT, 0, MPI_COMM_WORLD), "MPI_Gather");
  std::vector<int> offsets(lengths.size());
  int total = 0;
  for (std::size_t r = 0; r < lengths.size(); ++r) {
    offsets[r] = total;
    total += lengths[r];
  }
  std::string joined(static_cast<std::size_t>(total), '\0');
  Check(MPI_Gatherv(text.data(), length, MPI_CHAR, rank_ == 0 ? &joined[0] : nullptr, lengths.data(),
                    offsets.data(), MPI_CHAR, 0, MPI_COMM_WORLD),
        "MPI_Gatherv");
  std::vector<std::string> out;
  for (std::size_t r = 0; r < lengths.size(); ++r)
    out.push_back(joined.substr(static_cast<std::size_t>(offsets[r]), static_cast<std::size_t>(lengths[r])));
  return out;
#else
  return {text};
#endif
}

}  // namespace tomorecon
