#pragma once

#include <exception>
#include <string>
#include <vector>

#include "Error.h"

namespace tomorecon {

// A failure that ended a distributed run on every process.  Only one rank
// reports it, so that the user sees one message; every process exits with
// a non-zero status.  Reported() says whether this process still has to
// print it.
class RankFailure : public Error {
 public:
  RankFailure(const std::string& what, bool reported) : Error(what), reported_(reported) {}
  bool Reported() const { return reported_; }

 private:
  bool reported_;
};

// The processes of a run started by an MPI launcher (mpirun, or a batch
// system's launcher), through the MPI library the program is built with.
// A program started normally is not an MPI program and never calls MPI.
class MpiWorld {
 public:
  // True when the environment shows a launch by an MPI launcher
  // (OMPI_COMM_WORLD_SIZE, PMIX_RANK or PMI_RANK is set).
  static bool Launched();
  // Whether the program was built with MPI.
  static bool Available();

  // Joins the world (MPI_Init).  Error when launched as one of several
  // processes by a program built without MPI: each would make the whole
  // volume into the same file.
  MpiWorld();
  ~MpiWorld();
  MpiWorld(const MpiWorld&) = delete;
  MpiWorld& operator=(const MpiWorld&) = delete;

  int Rank() const { return rank_; }
  int Size() const { return size_; }
  const std::string& Host() const { return host_; }

  // Runs `work` on every process, then agrees on the outcome: when it threw
  // on any process, every process throws RankFailure with the message of the
  // lowest failing rank, which names it.  Every process must call Phase the
  // same number of times, in the same order.
  template <typename Work>
  void Phase(Work&& work) {
    std::string failure;
    try {
      work();
    } catch (const RankFailure& e) {
      failure = e.what();
    } catch (const Error& e) {
      failure = e.what();
    } catch (const std::bad_alloc&) {
      failure = "out of memory";
    } catch (const std::exception& e) {
      failure = e.what();
    }
    Agree(failure);
  }

  void Barrier() const;
  // Rank 0's text, on every process.
  std::string Broadcast(const std::string& text) const;
  // On rank 0, every process's values, rank after rank (each gives the same
  // count); empty elsewhere.
  std::vector<double> Gather(const std::vector<double>& values) const;
  // On rank 0, every process's text in rank order; empty elsewhere.
  std::vector<std::string> GatherText(const std::string& text) const;

 private:
  void Agree(const std::string& failure) const;

  int rank_ = 0;
  int size_ = 1;
  bool initialised_ = false;
  std::string host_;
};

}  // namespace tomorecon
