// Saturation-pulse curves: per AOI the points of one enhanced saturation
// pulse (ST, Ft and the stepped MT pulses), their hyperbolic saturation fit,
// and the list of curves with the pulse timing they share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fit_core/hyperbolic_fit_obj.h"

namespace zovo {

class TSatCurve;
class TSatCurveList;

/// The Qt-free content of the curve's string grid: cells [row][column] and
/// row heights (0 = hidden row). The view copies it into its table.
struct CurveGridData {
  std::vector<std::vector<std::string>> cells;
  std::vector<int> rowHeights;

  int RowCount() const { return int(cells.size()); }
  /// Resizes to n rows; new rows are empty with height 20.
  void SetRowCount(int n);
  /// The cell text, empty outside the grid.
  std::string Cell(int col, int row) const;
  /// Row r (created when missing), widened to at least `cols` cells.
  std::vector<std::string>& Row(int r, int cols);
};

/// One point of a curve (base: "Undefined"). The device's point classes
/// implement Analyse and SetMTIntensity.
class TSatCurvePoint {
 public:
  explicit TSatCurvePoint(int Nbr) : Nr(Nbr) {}
  virtual ~TSatCurvePoint() = default;
  TSatCurvePoint(const TSatCurvePoint&) = delete;
  TSatCurvePoint& operator=(const TSatCurvePoint&) = delete;

  virtual void SetIntStep(int32_t) {}
  virtual int32_t GetIntStep() const { return 0; }
  virtual void Analyse() {}
  /// A new point of this class with the same Nr and values.
  virtual std::unique_ptr<TSatCurvePoint> Klone() const;
  /// Copies Fm, Ft, FmSW, FmSW_hypfit, Fm_hypfit, FtSW and the PAR parts
  /// when Sink has the same Typ; another kind of sink stays unchanged.
  virtual void CopyTo(TSatCurvePoint& Sink) const;
  /// The point's total PAR (EIntOverflow when the sum overflows).
  virtual int32_t PAR() const { return 0; }
  virtual void SetMTIntensity() {}
  /// Row[0] := "<Nr>. <Typ>", Row[1], Row[2] := "".
  virtual void WriteToRow(std::vector<std::string>& Row, int MT_TableNr) const;
  /// Row[0] as WriteToRow, Row[1..5] "", Row[6] := nearest(Fm x 1000), Row[7..8] "".
  virtual void WriteResultToRow(std::vector<std::string>& Row, int MT_TableNr) const;

  int32_t IntStep() const { return GetIntStep(); }
  /// Fm - Ft when the curve's list uses delta F, else Fm (also for a point
  /// whose curve is in no list).
  double FPt() const;
  /// The same with FmSW and FtSW.
  double FSWPt() const;

  bool visible = false;
  int32_t Nr = 0;
  double Fm = 0;
  double Ft = 0;
  double FmSW = 0, FmSW_hypfit = 0;
  double Fm_hypfit = 0;
  double FtSW = 0;
  TSatCurve* ParentSatCurve = nullptr;  ///< not owned
  int32_t PAR_AL = 0, PAR_ML = 0, PAR_MT = -1;
  std::string Typ = "Undefined";

 protected:
  bool usesDeltaF() const;
};

/// A multiple-turnover pulse point with its intensity step.
class TMTSatCurvePoint : public TSatCurvePoint {
 public:
  TMTSatCurvePoint(int Nbr, int32_t Int_Step);
  void SetIntStep(int32_t step) override { FIntstep = step; }
  int32_t GetIntStep() const override { return FIntstep; }
  std::unique_ptr<TSatCurvePoint> Klone() const override;
  void CopyTo(TSatCurvePoint& Sink) const override;
  /// PAR_MT + PAR_AL + PAR_ML.
  int32_t PAR() const override;

  int32_t FIntstep = 0;
};

/// The single-turnover point (hidden in the grid).
class TSTSatCurvePoint : public TSatCurvePoint {
 public:
  explicit TSTSatCurvePoint(int Nbr);
  std::unique_ptr<TSatCurvePoint> Klone() const override;
  /// PAR_AL + PAR_ML.
  int32_t PAR() const override;
};

/// The steady-state point before the pulses.
class TFtSatCurvePoint : public TSatCurvePoint {
 public:
  explicit TFtSatCurvePoint(int Nbr);
  std::unique_ptr<TSatCurvePoint> Klone() const override;
  /// PAR_AL + PAR_ML.
  int32_t PAR() const override;
};

/// Results of a curve's hyperbolic fit.
struct THypFitResults {
  int32_t Error = 0;         ///< fit error figure
  bool FitValid = false;     ///< converged (fewer than 1000 iterations)
  double FmsCorr = 0;        ///< correction added to a maximal-fluorescence level
  int32_t MTSatPerc = 100;   ///< percent of the model's maximum the pulse reaches
  double MTmax = 0;          ///< the model's asymptotic maximum
  double I0 = 0;             ///< saturation intensity parameter (> 0 after a fit)
  double DeltaUpDown = 0;    ///< mean down-minus-up difference of an up-and-down sequence
};

/// One curve: owns its points, in the order ST (with WithST), Ft, MT.
/// A derived curve class overrides AddMTPt/AddFtPt (and AddSTPt) to build its
/// own points: construct it, then call Create, which calls them.
class TSatCurve {
 public:
  /// An empty curve with the values Create leaves (no points).
  TSatCurve() = default;
  virtual ~TSatCurve();
  TSatCurve(const TSatCurve&) = delete;
  TSatCurve& operator=(const TSatCurve&) = delete;

  /// Builds the points: ST 1 (with create_withST), Ft 1 and MTAnz MT points
  /// from MinInt (clipped to 1..14) in steps of (20 - MinInt) div (MTAnz - 1),
  /// up and down again (sequence 2). Throws std::invalid_argument for fewer
  /// than 2 MT points.
  void Create(int MTAnz, int MinInt, int TableNr, bool create_withST);
  /// A new base-class curve built by Create.
  static std::unique_ptr<TSatCurve> make(int MTAnz, int MinInt, int TableNr, bool create_withST);

  virtual void AddMTPt(int Nbr, int32_t Int_Step);
  virtual void AddSTPt(int Nbr);
  virtual void AddFtPt(int Nbr);
  /// Fms_Level + HypRes.FmsCorr after a fit, else Fms_Level.
  virtual double Fm_s_Corr(double Fms_Level) const;
  /// Item i when 0 <= i < Count and it is an ST, MT or Ft point, else none.
  /// ERangeError for a curve of more than 256 points.
  virtual TSatCurvePoint* GetPoint(int i) const;
  /// A copy of this curve (base class; derived curves clone into their own).
  virtual std::unique_ptr<TSatCurve> Klone() const;

  /// Takes the point, sets its ParentSatCurve and appends it; its index.
  int AddPt(std::unique_ptr<TSatCurvePoint> SCPt);
  int Count() const { return int(points_.size()); }
  /// Item i (ERangeError outside 0..Count-1).
  TSatCurvePoint* Items(int i) const;
  /// Frees and removes item i.
  void Delete(int i);

  int AnzMTPoints() const;
  int AnzSTPoints() const { return WithST ? 1 : 0; }
  int AnzFtPoints() const { return 1; }
  /// MT point i (0-based) or none.
  TSatCurvePoint* GetMTPoint(int i) const;

  /// Fits the hyperbolic saturation model to (PAR, FPt) of the Ft and MT
  /// points; SatPulsIntens is the PAR of the instrument's pulse. True when a
  /// fit result with I0 > 0 was taken; false without MT points.
  bool HyperbolicFit(double SatPulsIntens);
  /// Reorders the MT points into sequence 0 (ascending), 1 (descending) or
  /// 2 (up and down).
  void SetSequence(int NewSeq);
  /// Frees all points; FmsCorr 1.0, not fitted.
  void ClearSatCurve();
  /// Sink := Klone.
  void CopyTo(std::unique_ptr<TSatCurve>& Sink) const { Sink = Klone(); }
  /// The largest PAR of the Ft and MT points, 0 without.
  int32_t GetMaxInt() const;
  int32_t GetMinInt() const { return MinIntValue; }
  double Get_Ft() const { return Items(0)->Ft; }
  double Get_FtSW() const { return Items(0)->FtSW; }
  /// Count + 1 rows; row r shows point r - 1 (height 0 when hidden).
  void WritetoGrid(CurveGridData& Grid, bool& WithSTCheck) const;
  /// Rebuilds the points from the step column (column 1) of the grid's MT
  /// rows; a row without an integer adds no point.
  void LoadfromGrid(const CurveGridData& Grid, int StepSequence, bool With_ST);

  /// The model of the last HyperbolicFit (none before); its Fmax, Fnull and
  /// Xnull may be set to draw any result with this curve's transmission.
  THyperbolicSat_FitObj* HypSatFitObj() const { return hypSatFitObj_.get(); }

  bool HyperbolicFitted = false;
  int32_t MinIntValue = 1;
  std::string ColorStr;
  int32_t eSPInt = 0;
  double Transmission = 1.0;
  THypFitResults HypRes;
  THypFitResults HypResSW;
  int32_t MT_TableNr = 0;
  TSatCurveList* ParentSatCurveList = nullptr;  ///< not owned
  int32_t Sequence = 2;
  bool WithST = false;
  bool BothSides = false;

 protected:
  /// Fills `target` (a new, empty curve of any class) as Klone does.
  void KloneInto(TSatCurve& target) const;

 private:
  void reverseMT(int M);
  void appendDownSweep(int M);

  std::vector<std::unique_ptr<TSatCurvePoint>> points_;
  std::unique_ptr<THyperbolicSat_FitObj> hypSatFitObj_;
};

/// The curves of all AOIs with the shared pulse timing; owns its curves.
class TSatCurveList {
 public:
  TSatCurveList() = default;
  virtual ~TSatCurveList();
  TSatCurveList(const TSatCurveList&) = delete;
  TSatCurveList& operator=(const TSatCurveList&) = delete;

  /// Appends a base curve made by Create(MTAnz, MinInt, MTTableNbr, true).
  virtual void AddSatCurve(int MTAnz, int MTTableNbr, int MinInt);
  /// A copy (base class; derived lists clone into their own).
  virtual std::unique_ptr<TSatCurveList> Klone() const;

  /// Takes the curve, sets its ParentSatCurveList and appends it; its index.
  int AddSC(std::unique_ptr<TSatCurve> SC);
  int Count() const { return int(curves_.size()); }
  /// Item i (ERangeError outside 0..Count-1).
  TSatCurve* Items(int i) const;
  /// Item i or none (ERangeError for a list of more than 256 curves).
  TSatCurve* GetSatCurve(int i) const;
  /// The curve at CurrentIndex or none.
  TSatCurve* CurrentSatCurve() const;
  void ClearSatCurveList();
  void CopyTo(std::unique_ptr<TSatCurveList>& Sink) const { Sink = Klone(); }

  int32_t CurrentIndex = 0;
  int32_t MTPulswidth = 20;
  int32_t MTSpacing = 150;
  int32_t STPulswidth = 50;
  bool active = false;
  bool UseDelta_F = false;
  bool Extrapol = false;

 protected:
  /// Fills `target` (a new, empty list of any class) as Klone does.
  void KloneInto(TSatCurveList& target) const;

 private:
  std::vector<std::unique_ptr<TSatCurve>> curves_;
};

}  // namespace zovo
