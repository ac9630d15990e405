// Reference outputs of the standard library's unstable sort (ipnsort) for the engine's port.
//
// The engine sorts two record layouts with ipnsort and its arrangement of equal keys is part
// of the game's behaviour, so its port must make the same comparisons and leave the same
// permutation. This program sorts generated arrays with `sort_unstable_by` and records, per
// array, a hash of the comparisons made and of the final order; the engine test regenerates
// the same arrays and checks both.
//
// Regenerate from the repository root (std only, no crates; the toolchain's sort is the
// reference, currently rustc 1.95.0 stable):
//   rustc -O --edition 2021 -o /tmp/sortref tools/sortref/main.rs
//   /tmp/sortref engine/src/core/testdata
// It writes ipnsort_u64u64u32.txt, ipnsort_i32i32u32.txt and ipnsort_u32u32.txt there.
//
// Fixture lines:
//   reference <rustc version>                 (informational)
//   case <id> <n> <comparisons> <trace hash> <order hash>
//   keys <id> <n> <k0> <k1> ...               (an input given literally, before its case line)
//   order <id> <i0> <i1> ...                  (the full final order of a few cases)
// Generated cases draw their inputs from splitmix64 as in `make_keys`; adversarial cases
// (ids from 5000) list their keys. Hashes are FNV-1a 64 over u32 little-endian values:
// the trace over (index of a, index of b) of every is_less(a, b) call, the order over the
// original indices in final order.

use std::fmt::Write as _;
use std::io::Write as _;

struct SplitMix64(u64);

impl SplitMix64 {
    fn next(&mut self) -> u64 {
        self.0 = self.0.wrapping_add(0x9e3779b97f4a7c15);
        let mut z = self.0;
        z = (z ^ (z >> 30)).wrapping_mul(0xbf58476d1ce4e5b9);
        z = (z ^ (z >> 27)).wrapping_mul(0x94d049bb133111eb);
        z ^ (z >> 31)
    }
    fn below(&mut self, n: u64) -> u64 {
        self.next() % n
    }
}

struct Fnv(u64);

impl Fnv {
    fn new() -> Fnv {
        Fnv(0xcbf29ce484222325)
    }
    fn add_u32(&mut self, v: u32) {
        for b in v.to_le_bytes() {
            self.0 ^= b as u64;
            self.0 = self.0.wrapping_mul(0x100000001b3);
        }
    }
}

const GENERATED_CASES: u64 = 1000;
const LARGE_CASES: u64 = 8; // ids 1000..1007: trimming-sized arrays up to 15,625 records
const FULL_ORDER_CASES: [u64; 4] = [0, 1, 57, 420];

// Size, then keys; many equal keys by construction. Mirrored in the engine's test.
fn make_keys(id: u64) -> Vec<u32> {
    let mut rng = SplitMix64(id.wrapping_mul(0x2545f4914f6cdd1d) ^ 0x5eed);
    let n = if id < 100 {
        21 + id as usize // every size from 21 to 120: the small-sort and pivot boundaries
    } else if id < GENERATED_CASES {
        21 + rng.below(5000 - 21 + 1) as usize
    } else {
        10_000 + rng.below(5_626) as usize
    };
    let distinct_choices = [1u64, 2, 3, 5, 10, 30, 100, 1000, 9000, n as u64];
    let distinct = distinct_choices[rng.below(distinct_choices.len() as u64) as usize];
    let pattern = rng.below(8);
    let mut keys: Vec<u32> = (0..n).map(|_| rng.below(distinct) as u32).collect();
    match pattern {
        0 => keys.sort(),                                       // ascending runs
        1 => keys.sort_by(|a, b| b.cmp(a)),                     // descending with ties
        2 => {
            keys.sort();                                        // sorted but a few swapped
            for _ in 0..3 {
                let i = rng.below(n as u64) as usize;
                let j = rng.below(n as u64) as usize;
                keys.swap(i, j);
            }
        }
        3 => {
            for (i, k) in keys.iter_mut().enumerate() {         // sawtooth
                *k = (i as u64 % (distinct + 1)) as u32;
            }
        }
        4 => {
            let d = distinct as usize;                           // strictly descending prefix
            for (i, k) in keys.iter_mut().enumerate() {
                *k = (d.saturating_sub(i)) as u32;
            }
        }
        _ => {}                                                 // uniform random
    }
    keys
}

trait Record: Copy {
    fn make(index: usize, key: u32) -> Self;
    fn index(&self) -> u32;
    fn is_less(a: &Self, b: &Self) -> bool;
    // A key that sorts at position `rank` of the layout's order.
    fn key_for_rank(rank: u32) -> u32;
    const NAME: &'static str;
}

// Trimming candidates: (row, column, key), ascending key.
impl Record for (usize, usize, u32) {
    fn make(index: usize, key: u32) -> Self {
        (index, index.wrapping_mul(7), key)
    }
    fn index(&self) -> u32 {
        self.0 as u32
    }
    fn is_less(a: &Self, b: &Self) -> bool {
        a.2.cmp(&b.2) == std::cmp::Ordering::Less
    }
    fn key_for_rank(rank: u32) -> u32 {
        rank
    }
    const NAME: &'static str = "u64u64u32";
}

// Goal cells with unit counts: (column, row, count), descending count.
impl Record for (i32, i32, u32) {
    fn make(index: usize, key: u32) -> Self {
        (index as i32, -(index as i32), key)
    }
    fn index(&self) -> u32 {
        self.0 as u32
    }
    fn is_less(a: &Self, b: &Self) -> bool {
        b.2.cmp(&a.2) == std::cmp::Ordering::Less
    }
    fn key_for_rank(rank: u32) -> u32 {
        100_000 - rank
    }
    const NAME: &'static str = "i32i32u32";
}

// An 8-byte layout, the one that takes the sorting-network small sort.
impl Record for (u32, u32) {
    fn make(index: usize, key: u32) -> Self {
        (index as u32, key)
    }
    fn index(&self) -> u32 {
        self.0
    }
    fn is_less(a: &Self, b: &Self) -> bool {
        a.1.cmp(&b.1) == std::cmp::Ordering::Less
    }
    fn key_for_rank(rank: u32) -> u32 {
        rank
    }
    const NAME: &'static str = "u32u32";
}

struct Outcome {
    comparisons: u64,
    trace: u64,
    order: Vec<u32>,
}

fn sort_and_trace<R: Record>(keys: &[u32]) -> Outcome {
    let mut v: Vec<R> = keys.iter().enumerate().map(|(i, &k)| R::make(i, k)).collect();
    let mut trace = Fnv::new();
    let mut comparisons = 0u64;
    v.sort_unstable_by(|a, b| {
        comparisons += 1;
        trace.add_u32(a.index());
        trace.add_u32(b.index());
        if R::is_less(a, b) {
            std::cmp::Ordering::Less
        } else if R::is_less(b, a) {
            std::cmp::Ordering::Greater
        } else {
            std::cmp::Ordering::Equal
        }
    });
    Outcome { comparisons, trace: trace.0, order: v.iter().map(|r| r.index()).collect() }
}

// McIlroy's adversary: ranks are fixed only when the sort compares them, always making the
// pivot candidate small, which drives quicksort into its depth limit and the heapsort fallback.
// Element 2 starts fixed at the lowest rank so that the run scan stops at once instead of
// fixing the whole array in ascending order.
fn adversary_ranks<R: Record>(n: usize) -> Vec<u32> {
    let gas = u32::MAX;
    let mut vals = vec![gas; n];
    vals[2] = 0;
    let mut solid = 1u32;
    let mut candidate = 0usize;
    let mut v: Vec<R> = (0..n).map(|i| R::make(i, 0)).collect();
    v.sort_unstable_by(|a, b| {
        let (x, y) = (a.index() as usize, b.index() as usize);
        if vals[x] == gas && vals[y] == gas {
            if x == candidate {
                vals[x] = solid;
            } else {
                vals[y] = solid;
            }
            solid += 1;
        }
        if vals[x] == gas {
            candidate = x;
        } else if vals[y] == gas {
            candidate = y;
        }
        vals[x].cmp(&vals[y])
    });
    for k in vals.iter_mut() {
        if *k == gas {
            *k = solid;
            solid += 1;
        }
    }
    vals
}

fn write_case(out: &mut String, id: u64, keys: &[u32], o: &Outcome) {
    let mut h = Fnv::new();
    for &i in &o.order {
        h.add_u32(i);
    }
    writeln!(out, "case {} {} {} {:016x} {:016x}", id, keys.len(), o.comparisons, o.trace, h.0)
        .unwrap();
}

fn write_layout<R: Record>(dir: &str, version: &str) {
    let mut out = String::new();
    writeln!(out, "reference {}", version).unwrap();
    for id in 0..GENERATED_CASES + LARGE_CASES {
        let keys = make_keys(id);
        let o = sort_and_trace::<R>(&keys);
        if FULL_ORDER_CASES.contains(&id) {
            let list: Vec<String> = o.order.iter().map(|i| i.to_string()).collect();
            writeln!(out, "order {} {}", id, list.join(" ")).unwrap();
        }
        write_case(&mut out, id, &keys, &o);
    }
    // Adversarial inputs, several sizes; coarsened copies add ties to the same shape.
    let mut id = 5000u64;
    for &n in &[100usize, 200, 300, 500, 700, 1000] {
        for coarse in [1u32, 2] {
            let keys: Vec<u32> =
                adversary_ranks::<R>(n).iter().map(|r| R::key_for_rank(r / coarse)).collect();
            let list: Vec<String> = keys.iter().map(|k| k.to_string()).collect();
            writeln!(out, "keys {} {} {}", id, n, list.join(" ")).unwrap();
            let o = sort_and_trace::<R>(&keys);
            write_case(&mut out, id, &keys, &o);
            id += 1;
        }
    }
    let path = format!("{}/ipnsort_{}.txt", dir, R::NAME);
    std::fs::File::create(&path).unwrap().write_all(out.as_bytes()).unwrap();
    eprintln!("wrote {}", path);
}

fn main() {
    let dir = std::env::args().nth(1).unwrap_or_else(|| ".".to_string());
    let version = std::process::Command::new("rustc")
        .arg("--version")
        .output()
        .map(|o| String::from_utf8_lossy(&o.stdout).trim().to_string())
        .unwrap_or_else(|_| "unknown".to_string());
    write_layout::<(usize, usize, u32)>(&dir, &version);
    write_layout::<(i32, i32, u32)>(&dir, &version);
    write_layout::<(u32, u32)>(&dir, &version);
}
