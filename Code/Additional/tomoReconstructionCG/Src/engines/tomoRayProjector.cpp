#include "tomoRayProjector.h"

#include <Cg/cgGL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "tomoRayProjectionPrograms.h"
#include "tomoReportError.h"

namespace {
void ClearGlErrors() {
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A float texture bound on the active unit, its level 0 not yet defined.
tomoGLTexture MakeTexture(GLenum target, GLint filter, GLint wrap) {
  tomoGLTexture texture = tomoGenerateTexture();
  glBindTexture(target, texture.get());
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
  if (target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY_EXT) {
    glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
  }
  const float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
  return texture;
}

void DrawQuad(int width, int height) {
  glBegin(GL_QUADS);
  glVertex2f(0.0f, 0.0f);
  glVertex2f(static_cast<float>(width), 0.0f);
  glVertex2f(static_cast<float>(width), static_cast<float>(height));
  glVertex2f(0.0f, static_cast<float>(height));
  glEnd();
}

void Set3(CGparameter p, const double v[3]) {
  cgSetParameter3f(p, static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}
}  // namespace

tomoRayProjector::tomoRayProjector(const tomoObject* owner, const tomoProjectionGeometry& views,
                                   const tomoVoxelGrid& grid)
    : Owner(owner), Views(views), Grid(grid) {}

tomoRayProjector::~tomoRayProjector() { Release(); }

void tomoRayProjector::Release() {
  if (Window) {
    Window->MakeCurrent();
  }
  ForwardProgram.reset();
  BackProgram.reset();
  VertexProgram.reset();
  CgContext.reset();
  if (Window && Window->IsOpen()) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  }
  Framebuffer.reset();
  VolumeTexture.reset();
  ProjectionTexture.reset();
  ViewTable.reset();
  ProjectionTarget.reset();
  SliceTarget.reset();
  if (Window) {
    Window->Destroy();
  }
  Window.reset();
}

bool tomoRayProjector::Fail(const std::string& message) {
  tomoReportError(Owner, "tomoRayProjector: " + message);
  Release();
  return false;
}

std::uint64_t tomoRayProjector::GpuBytes(const tomoProjectionGeometry& views, const tomoVoxelGrid& grid,
                                         int slabSlices, int viewChunk) {
  const std::uint64_t image = static_cast<std::uint64_t>(views.Columns) * views.Rows;
  const std::uint64_t slice = grid.SliceSize();
  const int volumeDepth = std::min(grid.Slices, slabSlices + 2);
  return 4u *
         (slice * static_cast<std::uint64_t>(volumeDepth) + image * static_cast<std::uint64_t>(viewChunk) +
          image + slice + 4u * static_cast<std::uint64_t>(viewChunk));
}

CGparameter tomoRayProjector::Parameter(CGprogram program, const char* name) {
  return cgGetNamedParameter(program, name);
}

bool tomoRayProjector::Start() {
  Release();
  const int views = static_cast<int>(Views.Views.size());
  if (Views.Columns < 1 || Views.Rows < 1 || views < 1 || Grid.Width < 1 || Grid.Height < 1 ||
      Grid.Slices < 1) {
    return Fail("no detector pixel, view or voxel to project");
  }
  if (!(Grid.Dx() > 0.0 && Grid.Dy() > 0.0 && Grid.Dz() > 0.0)) {
    return Fail("the field of view must grow along every axis");
  }
  std::string problem;
  Window = tomoGlContextProvider::Open("Qem", &problem);
  if (!Window) {
    return Fail(problem);
  }
  static std::mutex glewMutex;
  GLenum glewStatus = GLEW_OK;
  {
    std::lock_guard<std::mutex> lock(glewMutex);
    glewStatus = glewInit();
  }
  if (glewStatus != GLEW_OK && !Window->AcceptsGlewStatus(glewStatus)) {
    return Fail(reinterpret_cast<const char*>(glewGetErrorString(glewStatus)));
  }
  if (!glewIsSupported("GL_VERSION_2_0 GL_EXT_framebuffer_object GL_EXT_texture_array "
                       "GL_ARB_texture_float GL_ARB_texture_rectangle")) {
    return Fail("the OpenGL context lacks float, rectangle or array textures or framebuffers");
  }
  GLint max3D = 0;
  GLint maxLayers = 0;
  GLint maxRect = 0;
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
  glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS_EXT, &maxLayers);
  glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, &maxRect);
  // Slabs cut the volume along z only.
  if (Grid.Width > max3D || Grid.Height > max3D || max3D < 3) {
    return Fail("slices of " + std::to_string(Grid.Width) + " x " + std::to_string(Grid.Height) +
                " exceed the largest 3-D texture (" + std::to_string(max3D) + ")");
  }
  if (Views.Columns > std::min<GLint>(max3D, maxRect) || Views.Rows > std::min<GLint>(max3D, maxRect) ||
      Grid.Width > maxRect || Grid.Height > maxRect || views > maxRect) {
    return Fail("a detector of " + std::to_string(Views.Columns) + " x " + std::to_string(Views.Rows) +
                " exceeds the largest texture");
  }
  Slab = std::min(Grid.Slices, static_cast<int>(max3D) - 2);
  if (SlabLimit > 0) {
    Slab = std::min(Slab, SlabLimit);
  }
  Chunk = std::min(views, static_cast<int>(maxLayers));
  if (ViewChunkLimit > 0) {
    Chunk = std::min(Chunk, ViewChunkLimit);
  }

  CgContext.reset(cgCreateContext());
  VertexProfile = cgGLGetLatestProfile(CG_GL_VERTEX);
  FragmentProfile = cgGLGetLatestProfile(CG_GL_FRAGMENT);
  const auto compile = [this](const char* text, CGprofile profile, const char* entry,
                              tomoCgProgram& program) {
    program.reset(cgCreateProgram(CgContext.get(), CG_SOURCE, text, profile, entry, nullptr));
    CGerror error = CG_NO_ERROR;
    const char* message = cgGetLastErrorString(&error);
    if (error != CG_NO_ERROR || !program) {
      const char* listing = cgGetLastListing(CgContext.get());
      return std::string(message ? message : "") + "\n" + (listing ? listing : "");
    }
    cgGLLoadProgram(program.get());
    return std::string();
  };
  for (const auto& p : {std::make_pair(RayVertexProgram, &VertexProgram),
                        std::make_pair(RayForwardFragmentProgram, &ForwardProgram),
                        std::make_pair(RayBackFragmentProgram, &BackProgram)}) {
    const bool vertex = p.second == &VertexProgram;
    problem =
        compile(p.first, vertex ? VertexProfile : FragmentProfile, vertex ? "vShader" : "fShader", *p.second);
    if (!problem.empty()) {
      return Fail("cannot compile a ray program: " + problem);
    }
  }

  ClearGlErrors();
  glActiveTexture(GL_TEXTURE0);
  VolumeTexture = MakeTexture(GL_TEXTURE_3D, GL_LINEAR, GL_CLAMP_TO_EDGE);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_LUMINANCE32F_ARB, Grid.Width, Grid.Height,
               std::min(Grid.Slices, Slab + 2), 0, GL_LUMINANCE, GL_FLOAT, nullptr);
  // Beyond the detector's outer pixels a projection reads as zero.
  ProjectionTexture = MakeTexture(GL_TEXTURE_2D_ARRAY_EXT, GL_LINEAR, GL_CLAMP_TO_BORDER);
  glTexImage3D(GL_TEXTURE_2D_ARRAY_EXT, 0, GL_LUMINANCE32F_ARB, Views.Columns, Views.Rows, Chunk, 0,
               GL_LUMINANCE, GL_FLOAT, nullptr);
  ViewTable = MakeTexture(GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA32F_ARB, 4, Chunk, 0, GL_RGBA, GL_FLOAT, nullptr);
  ProjectionTarget = MakeTexture(GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_LUMINANCE32F_ARB, Views.Columns, Views.Rows, 0, GL_LUMINANCE,
               GL_FLOAT, nullptr);
  SliceTarget = MakeTexture(GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_LUMINANCE32F_ARB, Grid.Width, Grid.Height, 0, GL_LUMINANCE,
               GL_FLOAT, nullptr);
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(error));
    return Fail("the GPU refused the textures (" + std::to_string(GpuBytes(Views, Grid, Slab, Chunk) >> 20) +
                " MiB, OpenGL error " + code + ")");
  }
  Framebuffer = tomoGenerateFramebuffer();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Framebuffer.get());
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  return true;
}

void tomoRayProjector::SetView(int width, int height, GLuint target) {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Framebuffer.get());
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, target,
                            0);
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  cgGLBindProgram(VertexProgram.get());
  cgGLEnableProfile(VertexProfile);
  cgGLSetStateMatrixParameter(Parameter(VertexProgram.get(), "mvpMatrix"), CG_GL_MODELVIEW_PROJECTION_MATRIX,
                              CG_GL_MATRIX_IDENTITY);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void tomoRayProjector::Project(const float* volume, float* projections, const std::vector<int>& list) {
  Window->EnsureCurrent();
  SetView(Views.Columns, Views.Rows, ProjectionTarget.get());
  CGprogram program = ForwardProgram.get();
  cgGLBindProgram(program);
  cgGLEnableProfile(FragmentProfile);
  const CGparameter volumeParam = Parameter(program, "volume");
  const CGparameter source = Parameter(program, "source");
  const CGparameter sourceRowStep = Parameter(program, "sourceRowStep");
  const CGparameter origin = Parameter(program, "origin");
  const CGparameter columnStep = Parameter(program, "columnStep");
  const CGparameter rowStep = Parameter(program, "rowStep");
  const double dz = Grid.Dz();
  // Half the smallest voxel edge; a fan-beam stack's rays never cross slices.
  const double smallest =
      Views.RowsAreSlices ? std::min(Grid.Dx(), Grid.Dy()) : std::min(Grid.Dx(), std::min(Grid.Dy(), dz));
  cgSetParameter1f(Parameter(program, "maxStep"), static_cast<float>(0.5 * smallest));

  const std::size_t image = static_cast<std::size_t>(Views.Columns) * Views.Rows;
  const int views = list.empty() ? static_cast<int>(Views.Views.size()) : static_cast<int>(list.size());
  std::vector<float> partial;
  for (int k0 = 0; k0 < Grid.Slices; k0 += Slab) {
    const int count = std::min(Slab, Grid.Slices - k0);
    // The texture holds a slice beyond each side of the slab where the
    // volume has one, so that samples near the slab's faces interpolate
    // across them as within one texture; the rays are clipped to the slab.
    const int first = std::max(0, k0 - 1);
    const int last = std::min(Grid.Slices, k0 + count + 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_3D, VolumeTexture.get());
    glTexImage3D(GL_TEXTURE_3D, 0, GL_LUMINANCE32F_ARB, Grid.Width, Grid.Height, last - first, 0,
                 GL_LUMINANCE, GL_FLOAT, volume + Grid.SliceSize() * static_cast<std::size_t>(first));
    cgGLSetTextureParameter(volumeParam, VolumeTexture.get());
    cgGLEnableTextureParameter(volumeParam);
    const double boxMin[3] = {Grid.Fov[0], Grid.Fov[2], Grid.Fov[4] + k0 * dz};
    const double boxMax[3] = {Grid.Fov[1], Grid.Fov[3], Grid.Fov[4] + (k0 + count) * dz};
    const double texOrigin[3] = {Grid.Fov[0], Grid.Fov[2], Grid.Fov[4] + first * dz};
    const double texScale[3] = {1.0 / (Grid.Fov[1] - Grid.Fov[0]), 1.0 / (Grid.Fov[3] - Grid.Fov[2]),
                                1.0 / ((last - first) * dz)};
    Set3(Parameter(program, "boxMin"), boxMin);
    Set3(Parameter(program, "boxMax"), boxMax);
    Set3(Parameter(program, "texOrigin"), texOrigin);
    Set3(Parameter(program, "texScale"), texScale);
    const bool add = k0 > 0;
    if (add) {
      partial.resize(image);
    }
    for (int p = 0; p < views; ++p) {
      const int index = list.empty() ? p : list[static_cast<std::size_t>(p)];
      const tomoProjectionView& v = Views.Views[static_cast<std::size_t>(index)];
      Set3(source, v.Source);
      Set3(sourceRowStep, v.SourceRowStep);
      Set3(origin, v.DetectorOrigin);
      Set3(columnStep, v.ColumnStep);
      Set3(rowStep, v.RowStep);
      DrawQuad(Views.Columns, Views.Rows);
      float* out = projections + image * static_cast<std::size_t>(p);
      glReadPixels(0, 0, Views.Columns, Views.Rows, GL_LUMINANCE, GL_FLOAT, add ? partial.data() : out);
      if (add) {
        for (std::size_t i = 0; i < image; ++i) {
          out[i] += partial[i];
        }
      }
    }
  }
}

void tomoRayProjector::BackProject(const float* projections, float* volume, const std::vector<int>& list) {
  Window->EnsureCurrent();
  SetView(Grid.Width, Grid.Height, SliceTarget.get());
  CGprogram program = BackProgram.get();
  cgGLBindProgram(program);
  cgGLEnableProfile(FragmentProfile);
  const CGparameter viewsParam = Parameter(program, "views");
  const CGparameter projectionsParam = Parameter(program, "projections");
  const CGparameter sliceParam = Parameter(program, "slice");
  const double voxel[3] = {Grid.Dx(), Grid.Dy(), Grid.Dz()};
  const double voxelOrigin[3] = {Grid.Fov[0] + 0.5 * voxel[0], Grid.Fov[2] + 0.5 * voxel[1],
                                 Grid.Fov[4] + 0.5 * voxel[2]};
  Set3(Parameter(program, "voxelOrigin"), voxelOrigin);
  Set3(Parameter(program, "voxelStep"), voxel);
  cgSetParameter2f(Parameter(program, "detectorScale"), 1.0f / static_cast<float>(Views.Columns),
                   1.0f / static_cast<float>(Views.Rows));
  const bool fan = Views.RowsAreSlices;
  cgSetParameter1f(Parameter(program, "rowAffine"), fan ? 1.0f : 0.0f);
  cgSetParameter1f(Parameter(program, "depthPower"), fan ? 2.0f : 3.0f);
  cgSetParameter3f(Parameter(program, "distanceMask"), 1.0f, 1.0f, fan ? 0.0f : 1.0f);
  // The voxel's volume (a fan-beam slice's pixel area) over the density of
  // rays: the weight of the transpose of the integrals along the rays.
  const double cell = fan ? voxel[0] * voxel[1] : voxel[0] * voxel[1] * voxel[2];

  const std::size_t image = static_cast<std::size_t>(Views.Columns) * Views.Rows;
  const std::size_t slice = Grid.SliceSize();
  const int views = list.empty() ? static_cast<int>(Views.Views.size()) : static_cast<int>(list.size());
  std::vector<float> table;
  std::vector<float> partial(slice);
  for (int p0 = 0; p0 < views; p0 += Chunk) {
    const int count = std::min(Chunk, views - p0);
    table.assign(static_cast<std::size_t>(count) * 16, 0.0f);
    for (int i = 0; i < count; ++i) {
      const int index = list.empty() ? p0 + i : list[static_cast<std::size_t>(p0 + i)];
      const tomoProjectionView& v = Views.Views[static_cast<std::size_t>(index)];
      const double* s = v.Source;
      const double a[3] = {v.DetectorOrigin[0] - s[0], v.DetectorOrigin[1] - s[1],
                           v.DetectorOrigin[2] - s[2]};
      double rows[3][3];
      double weight = 0.0;
      double rowOffset = 0.0;
      if (fan) {
        // In the slice's plane, x - s = t a + (t c) U.
        const double* u = v.ColumnStep;
        const double det = a[0] * u[1] - a[1] * u[0];
        const double t[3] = {u[1] / det, -u[0] / det, 0.0};
        const double c[3] = {-a[1] / det, a[0] / det, 0.0};
        const double r[3] = {0.0, 0.0, 1.0 / v.SourceRowStep[2]};
        std::copy(t, t + 3, rows[0]);
        std::copy(c, c + 3, rows[1]);
        std::copy(r, r + 3, rows[2]);
        weight = cell / std::fabs(det);
        rowOffset = -s[2] / v.SourceRowStep[2];
      } else {
        // x - s = t a + (t c) U + (t r) V: the rows of the inverse of [a U V].
        Cross(v.ColumnStep, v.RowStep, rows[0]);
        Cross(v.RowStep, a, rows[1]);
        Cross(a, v.ColumnStep, rows[2]);
        const double det = Dot(a, rows[0]);
        for (auto& row : rows) {
          for (double& x : row) {
            x /= det;
          }
        }
        weight = cell / std::fabs(det);
      }
      float* entry = table.data() + static_cast<std::size_t>(i) * 16;
      for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
          entry[4 * r + k] = static_cast<float>(rows[r][k]);
        }
        entry[4 * r + 3] = static_cast<float>(fan && r == 2 ? rowOffset : -Dot(rows[r], s));
      }
      for (int k = 0; k < 3; ++k) {
        entry[12 + k] = static_cast<float>(s[k]);
      }
      entry[15] = static_cast<float>(weight);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, ViewTable.get());
    glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 4, count, GL_RGBA, GL_FLOAT, table.data());
    glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, ProjectionTexture.get());
    glTexImage3D(GL_TEXTURE_2D_ARRAY_EXT, 0, GL_LUMINANCE32F_ARB, Views.Columns, Views.Rows, count, 0,
                 GL_LUMINANCE, GL_FLOAT, projections + image * static_cast<std::size_t>(p0));
    cgGLSetTextureParameter(viewsParam, ViewTable.get());
    cgGLEnableTextureParameter(viewsParam);
    cgGLSetTextureParameter(projectionsParam, ProjectionTexture.get());
    cgGLEnableTextureParameter(projectionsParam);
    cgSetParameter1f(Parameter(program, "viewCount"), static_cast<float>(count));
    const bool add = p0 > 0;
    for (int k = 0; k < Grid.Slices; ++k) {
      cgSetParameter1f(sliceParam, static_cast<float>(k));
      DrawQuad(Grid.Width, Grid.Height);
      float* out = volume + slice * static_cast<std::size_t>(k);
      glReadPixels(0, 0, Grid.Width, Grid.Height, GL_LUMINANCE, GL_FLOAT, add ? partial.data() : out);
      if (add) {
        for (std::size_t i = 0; i < slice; ++i) {
          out[i] += partial[i];
        }
      }
    }
  }
}
