## matload against Octave's own load, in one Octave session; peak memory
## from fresh Octave processes, each loading one file and reading its own
## high-water mark. Run through ./run, which builds the MEX files.
1;
## Peak resident memory (MB) of a fresh Octave that runs `code` with
## matload's folder on its path.
function mb = peak_mb (code)
  paths = sprintf ('addpath(''%s''); ', fileparts (which ('matload')));
  cmd = sprintf (['octave-cli --no-history --no-init-file --quiet --eval "%s %s; ' ...
                  't = fileread (''/proc/self/status''); ' ...
                  'printf (''%%s'', regexp (t, ''VmHWM:\\s*(\\d+)'', ''tokens'', ''once''){1})"'], paths, code);
  [status, out] = system (cmd);
  assert (status == 0, out);
  mb = str2double (out) / 1024;
endfunction

x = rand (5000, 10000);
f6 = [tempname() '.mat'];
f7 = [tempname() '.mat'];
save ('-v6', f6, 'x');
save ('-v7', f7, 'x');
assert (isequal (matload (f6), load (f6)) && isequal (matload (f7), load (f7)));
clear x

## 1. A 400 MB double matrix in a v6 file: time and peak memory.
[t_m, t_l] = best_by_turns (3, @() matload (f6), @() load (f6));
printf ('400 MB double, v6 file: matload %.3f s, load %.3f s, ratio %.2f (goal <= 1.1)\n', t_m, t_l, t_m / t_l);
base = peak_mb ('');
m_m = peak_mb (sprintf ('s = matload (''%s'')', f6));
m_l = peak_mb (sprintf ('s = load (''%s'')', f6));
printf ('400 MB double, v6 file: peak memory matload %.0f MB, load %.0f MB, ratio %.2f (goal <= 1.1; Octave alone %.0f MB)\n', ...
        m_m, m_l, m_m / m_l, base);

## 2. The same in a v7 (compressed) file.
[t_m, t_l] = best_by_turns (3, @() matload (f7), @() load (f7));
printf ('400 MB double, v7 file (%.0f MB): matload %.3f s, load %.3f s, ratio %.2f (goal <= 0.5)\n', ...
        dir (f7).bytes / 1e6, t_m, t_l, t_m / t_l);
m_m = peak_mb (sprintf ('s = matload (''%s'')', f7));
m_l = peak_mb (sprintf ('s = load (''%s'')', f7));
printf ('400 MB double, v7 file: peak memory matload %.0f MB, load %.0f MB, ratio %.2f\n', m_m, m_l, m_m / m_l);
## Listing it reads the variable's header alone.
tic; info = matwhos (f7); t_w = toc;
assert (isequal (info.size, [5000 10000]));
printf ('400 MB double, v7 file: matwhos %.4f s\n', t_w);
delete (f6);
delete (f7);

## 3. A cell of 100,000 small structs in a v7 file.
c = cell (1, 1e5);
for k = 1:numel (c)
  c{k} = struct ('id', k, 'name', 'abc', 'v', [1 2 3]);
endfor
fc = [tempname() '.mat'];
save ('-v7', fc, 'c');
assert (isequal (matload (fc), load (fc)));
[t_m, t_l] = best_by_turns (3, @() matload (fc), @() load (fc));
printf ('cell of 1e5 structs, v7 file (%.1f MB): matload %.3f s, load %.3f s, ratio %.2f (goal <= 1)\n', ...
        dir (fc).bytes / 1e6, t_m, t_l, t_m / t_l);
## What building the same cell through the mx API alone costs (the floor
## of any MEX file): against it, what decoding the file adds.
if (exist ('floor_structs') == 3)
  [t_m, t_f] = best_by_turns (3, @() matload (fc), @() floor_structs (numel (c)));
  [~, t_l] = best_by_turns (1, @() 0, @() load (fc));
  printf ('cell of 1e5 structs, by turns: matload %.3f s, MEX floor %.3f s, ratio %.2f; load %.3f s, floor/load %.2f\n', ...
          t_m, t_f, t_m / t_f, t_l, t_f / t_l);
endif
delete (fc);
