// The binding against the samples and their goldens: every form of
// conversion, the errors as Go's, the library's own output writing, the
// Writer and Reader forms' failures (a stream's spool too), goroutines at
// once, and where the library is loaded from.

package vspcl

import (
	"bytes"
	"errors"
	"fmt"
	"io"
	"io/fs"
	"os"
	"os/exec"
	"path/filepath"
	"strings"
	"sync"
	"syscall"
	"testing"
	"testing/iotest"
)

const (
	examples = "../../examples/"
	goldens  = "../../tests/fixtures/golden/"
)

func golden(t *testing.T, name string) string {
	t.Helper()
	data, err := os.ReadFile(goldens + name)
	if err != nil {
		t.Fatal(err)
	}
	return string(data)
}

// sameText fails t where got is not want, at the first byte that differs.
func sameText(t *testing.T, got, want string) {
	t.Helper()
	if got == want {
		return
	}
	at := 0
	for at < len(got) && at < len(want) && got[at] == want[at] {
		at++
	}
	t.Errorf("text differs at byte %d of %d (want %d): got %q, want %q", at, len(got), len(want),
		got[at:min(at+40, len(got))], want[at:min(at+40, len(want))])
}

func min(a, b int) int {
	if a < b {
		return a
	}
	return b
}

// Every way of converting a file, each giving its text.
var forms = []struct {
	name    string
	convert func(t *testing.T, o Options, path string) (string, error)
}{
	{"Convert", func(t *testing.T, o Options, path string) (string, error) { return o.Convert(path) }},
	{"ConvertTo", func(t *testing.T, o Options, path string) (string, error) {
		var text bytes.Buffer
		err := o.ConvertTo(path, &text)
		return text.String(), err
	}},
	{"ConvertReader", func(t *testing.T, o Options, path string) (string, error) {
		return convertReader(t, o, path, func(r io.Reader) io.Reader { return r })
	}},
	{"ConvertReader, a byte a read", func(t *testing.T, o Options, path string) (string, error) {
		return convertReader(t, o, path, iotest.OneByteReader)
	}},
	{"ConvertFile", func(t *testing.T, o Options, path string) (string, error) {
		dst := filepath.Join(t.TempDir(), "out.txt")
		if err := o.ConvertFile(path, dst); err != nil {
			return "", err
		}
		text, err := os.ReadFile(dst)
		if err != nil {
			t.Fatal(err)
		}
		return string(text), nil
	}},
}

// convertReader converts the file at path read through wrap.
func convertReader(t *testing.T, o Options, path string, wrap func(io.Reader) io.Reader) (string, error) {
	data, err := os.ReadFile(path)
	if err != nil {
		return "", err
	}
	var text bytes.Buffer
	err = o.ConvertReader(wrap(bytes.NewReader(data)), &text)
	return text.String(), err
}

func TestEveryFormGivesTheGoldenText(t *testing.T) {
	samples := []struct {
		letter, golden string
		options        Options
	}{
		{"letter.pcl", "letter.txt", Options{}},
		{"long.pcl", "long.txt", Options{}},
		{"accents_crlf.pcl", "accents_crlf.cp437.txt", Options{}},
		{"accents_crlf.pcl", "accents_crlf.latin1.txt", Options{Encoding: "latin1"}},
		{"accents_crlf.pcl", "accents_crlf.raw.txt", Options{Encoding: "RAW", Jobs: 1}},
	}
	for _, form := range forms {
		for _, sample := range samples {
			t.Run(form.name+"/"+sample.golden, func(t *testing.T) {
				text, err := form.convert(t, sample.options, examples+sample.letter)
				if err != nil {
					t.Fatal(err)
				}
				sameText(t, text, golden(t, sample.golden))
			})
		}
	}
}

func TestNotALetter(t *testing.T) {
	cases := []struct {
		name, file string
		loose      bool // only the module takes it
	}{
		{"no header", "not_a_letter.txt", false},
		{"a loose header", "convert.c", true},
	}
	for _, form := range forms {
		for _, c := range cases {
			t.Run(form.name+"/"+c.name, func(t *testing.T) {
				text, err := form.convert(t, Options{}, examples+c.file)
				if !errors.Is(err, ErrNotALetter) || errors.Is(err, ErrLooseHeader) != c.loose {
					t.Fatalf("got %v, want ErrNotALetter (loose header: %v)", err, c.loose)
				}
				var pathError *fs.PathError
				if errors.As(err, &pathError) {
					t.Errorf("%v is also a file error", err)
				}
				if text != "" {
					t.Errorf("wrote %q", text)
				}
				if form.name == "Convert" && !strings.HasPrefix(err.Error(), examples+c.file+": ") {
					t.Errorf("%q does not name the file", err)
				}
			})
		}
	}
	t.Run("Loose converts a loose header", func(t *testing.T) {
		text, err := Options{Loose: true}.Convert(examples + "convert.c")
		if err != nil || !strings.Contains(text, "vs_pcl_close(converter);") {
			t.Errorf("got %q, %v", text, err)
		}
	})
}

func TestDetect(t *testing.T) {
	cases := []struct {
		file    string
		options Options
		want    error // nil: a letter
	}{
		{"letter.pcl", Options{}, nil},
		{"not_a_letter.txt", Options{}, ErrNotALetter},
		{"convert.c", Options{}, ErrLooseHeader},
		{"convert.c", Options{Loose: true}, nil},
		{"missing.pcl", Options{}, fs.ErrNotExist},
	}
	for _, c := range cases {
		format, err := c.options.Detect(examples + c.file)
		if c.want == nil && (err != nil || format != "PC File 5.0 - Letter") {
			t.Errorf("%s, %+v: got %q, %v; want a letter", c.file, c.options, format, err)
		}
		if c.want != nil && (!errors.Is(err, c.want) || format != "") {
			t.Errorf("%s, %+v: got %q, %v; want %v", c.file, c.options, format, err, c.want)
		}
	}
}

func TestFileErrorsArePathErrorsNamingTheFile(t *testing.T) {
	missing := filepath.Join(t.TempDir(), "missing")
	cases := []struct {
		name     string
		call     func() error
		op, path string
		errno    syscall.Errno
	}{
		{"a missing source", func() error { _, err := Convert(missing); return err }, "open", missing, syscall.ENOENT},
		{"a folder as source", func() error { return ConvertTo(examples, io.Discard) }, "open", examples, syscall.EISDIR},
		{"a NUL byte in the source", func() error { _, err := Detect("letter\x00.pcl"); return err },
			"open", "letter\x00.pcl", syscall.EINVAL},
		{"an output in a missing folder", func() error { return ConvertFile(examples+"letter.pcl", missing+"/out.txt") },
			"output", missing + "/out.txt", syscall.ENOENT},
		{"a full device as output", func() error { return ConvertFile(examples+"letter.pcl", "/dev/full") },
			"write", "/dev/full", syscall.ENOSPC},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			err := c.call()
			var pathError *fs.PathError
			if !errors.As(err, &pathError) || pathError.Op != c.op || pathError.Path != c.path || !errors.Is(err, c.errno) {
				t.Errorf("got %#v (%v), want %s %s: %v", err, err, c.op, c.path, c.errno)
			}
		})
	}
	if _, err := Convert(missing); !errors.Is(err, fs.ErrNotExist) {
		t.Errorf("%v is not fs.ErrNotExist", err)
	}
}

// files is what a folder holds, each file's name and bytes.
func files(t *testing.T, dir string) map[string]string {
	t.Helper()
	entries, err := os.ReadDir(dir)
	if err != nil {
		t.Fatal(err)
	}
	held := map[string]string{}
	for _, entry := range entries {
		data, err := os.ReadFile(filepath.Join(dir, entry.Name()))
		if err != nil {
			t.Fatal(err)
		}
		held[entry.Name()] = string(data)
	}
	return held
}

func TestConvertFileLeavesTheFolderAsItWasOnFailure(t *testing.T) {
	cases := []struct {
		name     string
		src, dst string // in the folder, which holds letter.pcl, link.pcl to it, and old.txt
		want     error
	}{
		{"the source as output", "letter.pcl", "letter.pcl", ErrSameFile},
		{"a link to the source as output", "letter.pcl", "link.pcl", ErrSameFile},
		{"not a letter over an old output", "not_a_letter.txt", "old.txt", ErrNotALetter},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			dir := t.TempDir()
			for name, from := range map[string]string{"letter.pcl": "letter.pcl", "not_a_letter.txt": "not_a_letter.txt"} {
				data, err := os.ReadFile(examples + from)
				if err != nil {
					t.Fatal(err)
				}
				if err := os.WriteFile(filepath.Join(dir, name), data, 0o644); err != nil {
					t.Fatal(err)
				}
			}
			if err := os.WriteFile(filepath.Join(dir, "old.txt"), []byte("old text\n"), 0o644); err != nil {
				t.Fatal(err)
			}
			if err := os.Symlink("letter.pcl", filepath.Join(dir, "link.pcl")); err != nil {
				t.Fatal(err)
			}
			before := files(t, dir)
			err := ConvertFile(filepath.Join(dir, c.src), filepath.Join(dir, c.dst))
			if !errors.Is(err, c.want) {
				t.Errorf("got %v, want %v", err, c.want)
			}
			if after := files(t, dir); fmt.Sprint(after) != fmt.Sprint(before) {
				t.Errorf("the folder held %q, now %q", before, after)
			}
		})
	}
}

// largeLetter writes a letter of long.pcl's body `times` over, and gives
// its path and its text.
func largeLetter(t *testing.T, times int) (string, string) {
	long, err := os.ReadFile(examples + "long.pcl")
	if err != nil {
		t.Fatal(err)
	}
	header, body, _ := bytes.Cut(long, []byte("\n"))
	path := filepath.Join(t.TempDir(), "large.pcl")
	letter := append([]byte(string(header)+"\n"), bytes.Repeat(body, times)...)
	if err := os.WriteFile(path, letter, 0o644); err != nil {
		t.Fatal(err)
	}
	return path, strings.Repeat(golden(t, "long.txt"), times)
}

// A Writer that records its calls, and fails or panics at call `failAt`.
type faultyWriter struct {
	failAt, calls int
	panics        bool
	short         bool // takes a byte less than it is given, with no error
	text          bytes.Buffer
}

var errFull = errors.New("the writer is full")

func (w *faultyWriter) Write(p []byte) (int, error) {
	w.calls++
	switch {
	case w.calls < w.failAt:
		return w.text.Write(p)
	case w.panics:
		panic(errFull)
	case w.short:
		return w.text.Write(p[:len(p)-1])
	}
	return 0, errFull
}

func TestAFailingWriterStopsTheConversion(t *testing.T) {
	small, _ := largeLetter(t, 10) // some 300 KB: five chunks at the least
	pieces, _ := largeLetter(t, 150)
	cases := []struct {
		name    string
		writer  faultyWriter
		want    error
		path    string
		options Options
	}{
		{"an error", faultyWriter{failAt: 2}, errFull, small, Options{}},
		{"a short write", faultyWriter{failAt: 2, short: true}, io.ErrShortWrite, small, Options{}},
		{"a panic", faultyWriter{failAt: 2, panics: true}, errFull, small, Options{}},
		{"a panic in pieces", faultyWriter{failAt: 20, panics: true}, errFull, pieces, Options{Jobs: 4}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			var err error
			func() {
				defer func() {
					if p := recover(); p != nil {
						err = p.(error)
					}
				}()
				err = c.options.ConvertTo(c.path, &c.writer)
			}()
			if err != c.want || c.writer.calls != c.writer.failAt {
				t.Errorf("got %v after %d writes, want %v after %d", err, c.writer.calls, c.want, c.writer.failAt)
			}
			// The library ended its call as it does on any stop: a panic
			// unwound through its frames would skip the source's close.
			if open := descriptorsOf(t, c.path); open != 0 {
				t.Errorf("%d descriptors of the letter left open", open)
			}
			if text, err := c.options.Convert(examples + "letter.pcl"); err != nil || text != golden(t, "letter.txt") {
				t.Errorf("then: %q, %v", text, err)
			}
		})
	}
}

// descriptorsOf counts this process's descriptors open on the file at path.
func descriptorsOf(t *testing.T, path string) int {
	t.Helper()
	entries, err := os.ReadDir("/proc/self/fd")
	if err != nil {
		t.Fatal(err)
	}
	open := 0
	for _, entry := range entries {
		if target, err := os.Readlink("/proc/self/fd/" + entry.Name()); err == nil && target == path {
			open++
		}
	}
	return open
}

// A reader of a letter's bytes that fails instead of ending.
type failingReader struct{ r io.Reader }

var errUnplugged = errors.New("the disk was unplugged")

func (f failingReader) Read(p []byte) (int, error) {
	n, err := f.r.Read(p)
	if err == io.EOF {
		err = errUnplugged
	}
	return n, err
}

func TestAFailingReaderConvertsNothing(t *testing.T) {
	letter, err := os.ReadFile(examples + "long.pcl")
	if err != nil {
		t.Fatal(err)
	}
	var text bytes.Buffer
	err = ConvertReader(failingReader{bytes.NewReader(letter)}, &text)
	if err != errUnplugged || text.Len() != 0 {
		t.Errorf("got %v and %d bytes of text, want %v and none", err, text.Len(), errUnplugged)
	}
}

func TestRefusedOptions(t *testing.T) {
	for _, o := range []Options{{Encoding: "klingon"}, {Encoding: "cp437\x00"}, {Jobs: -1}, {Jobs: 1 << 40}} {
		if _, err := o.Convert(examples + "letter.pcl"); !errors.Is(err, ErrInvalidArgument) {
			t.Errorf("%+v: got %v, want ErrInvalidArgument", o, err)
		}
	}
}

func TestGoroutinesConvertAtOnce(t *testing.T) {
	samples := []struct {
		letter  string
		options Options
		golden  string
	}{
		{"letter.pcl", Options{}, golden(t, "letter.txt")},
		{"long.pcl", Options{Jobs: 1}, golden(t, "long.txt")},
		{"accents_crlf.pcl", Options{Encoding: "latin1"}, golden(t, "accents_crlf.latin1.txt")},
		{"accents_crlf.pcl", Options{Encoding: "raw"}, golden(t, "accents_crlf.raw.txt")},
		{"not_a_letter.txt", Options{}, ""},
	}
	var wg sync.WaitGroup
	for g := 0; g < 16; g++ {
		wg.Add(1)
		go func(g int) {
			defer wg.Done()
			for i := 0; i < 200; i++ {
				sample := samples[(g+i)%len(samples)]
				form := forms[(g+i)%3] // Convert, ConvertTo, ConvertReader
				text, err := form.convert(t, sample.options, examples+sample.letter)
				if sample.golden == "" && !errors.Is(err, ErrNotALetter) || sample.golden != "" && (err != nil || text != sample.golden) {
					t.Errorf("%s of %s, %+v: %d bytes of text, %v", form.name, sample.letter, sample.options, len(text), err)
					return
				}
			}
		}(g)
	}
	wg.Wait()
}

// threads counts this process's threads.
func threads(t *testing.T) int {
	t.Helper()
	tasks, err := os.ReadDir("/proc/self/task")
	if err != nil {
		t.Fatal(err)
	}
	return len(tasks)
}

// A Writer that keeps the text and counts the process's threads at the
// first chunk.
type threadsWriter struct {
	t       *testing.T
	text    bytes.Buffer
	threads int
}

func (w *threadsWriter) Write(p []byte) (int, error) {
	if w.threads == 0 {
		w.threads = threads(w.t)
	}
	return w.text.Write(p)
}

func TestALargeLetterOnTheLibrarysThreads(t *testing.T) {
	path, want := largeLetter(t, 150) // 4.5 MB: cut in some 18 pieces
	for _, jobs := range []int{1, 4} {
		w := &threadsWriter{t: t}
		before := threads(t)
		if err := (Options{Jobs: jobs}).ConvertTo(path, w); err != nil {
			t.Fatal(err)
		}
		if w.text.String() != want {
			t.Errorf("Jobs %d: the text differs from the pieces' goldens", jobs)
		}
		// The library starts the call's other threads before the calling
		// one converts, and none can end while the first piece is being
		// written: each holds at most two pieces until its turn.
		if started := w.threads - before; started < jobs-1 {
			t.Errorf("Jobs %d: %d threads started", jobs, started)
		}
	}
}

// The child of TestWhereTheLibraryIsLoadedFrom: what a conversion answers.
func TestMain(m *testing.M) {
	if os.Getenv("VSPCL_TEST_CHILD") != "" {
		_, err := Convert(examples + "letter.pcl")
		fmt.Print(err)
		return
	}
	os.Exit(m.Run())
}

func TestWhereTheLibraryIsLoadedFrom(t *testing.T) {
	built := os.Getenv("VS_PCL_LIBDIR")
	if built == "" {
		t.Skip("skipped: VS_PCL_LIBDIR names no build folder")
	}
	empty := t.TempDir()
	cases := []struct {
		name, libdir string
		want         string // what the child prints
	}{
		// The system's search would find the library: a folder named is
		// never passed over for it.
		{"a folder without it", empty, "cannot load libvs_pcl_host: " + empty + "/libvs_pcl_host.so.1: cannot open"},
		{"no folder named: the system's search", "", "<nil>"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			child := exec.Command(os.Args[0], "-test.run=^$")
			child.Env = append(os.Environ(), "VSPCL_TEST_CHILD=1", "VS_PCL_LIBDIR="+c.libdir, "LD_LIBRARY_PATH="+built)
			out, err := child.Output()
			if err != nil || !strings.HasPrefix(string(out), c.want) {
				t.Errorf("got %q, %v; want %q", out, err, c.want)
			}
		})
	}
}

func TestAStreamThatCannotBeSpooled(t *testing.T) {
	missing := filepath.Join(t.TempDir(), "missing")
	t.Setenv("TMPDIR", missing)
	letter, err := os.ReadFile(examples + "long.pcl")
	if err != nil {
		t.Fatal(err)
	}
	var text bytes.Buffer
	err = ConvertReader(bytes.NewReader(letter), &text)
	// The library's message names the folder; the errno is there for errors.Is.
	var failed *Error
	if !errors.As(err, &failed) || !strings.Contains(failed.Message, missing) || !errors.Is(err, fs.ErrNotExist) {
		t.Errorf("got %#v (%v), want a spool error naming %s", err, err, missing)
	}
	if text.Len() != 0 {
		t.Errorf("wrote %d bytes", text.Len())
	}
}
