## The MEX file copied alone, without the .m helpers it calls: a value that
## needs one is an error that names the helper and the folder it belongs in,
## not a malformed stream.
el = @mi_element; mat = @mi_matrix;
text = @(t) mat (4, 0, [1 numel(t)], el(16, uint8(t)));
names16 = @(varargin) [el(5, int32(16)) el(1, int8(cell2mat(cellfun(@(n) [double(n) zeros(1, 16 - numel (n))], varargin, 'UniformOutput', false))))];
fh_inner = @(fn, type) mat (2, 0, [1 1], names16 ('function', 'type', 'file'), text (fn), text (type), text (''));
anonymous = mi_stream (mat (16, 0, [1 1], mat (2, 0, [1 1], ...
       names16 ('matlabroot', 'separator', 'sentinel', 'function_handle'), text ('C:\M'), text ('\'), text ('@'), fh_inner ('@(x) x + 1', 'anonymous'))));
streams = {'__bytes2value_anonymous__', anonymous};
d = fixture_dir ('bytestream-objects', 'the map without its helper');
if (! isempty (d))
  streams(end + 1, :) = {'__bytes2value_map__', read_bytes(fullfile (d, 'maps_map_char_keys.bin'))};
endif

alone = tempname ();
mkdir (alone);
unwind_protect
  [mexdir, name, ext] = fileparts (which ('bytes2value'));
  copyfile (fullfile (mexdir, [name ext]), alone);
  for k = 1:rows (streams)
    stream = fullfile (alone, 'stream.bin');
    fid = fopen (stream, 'w'); fwrite (fid, streams{k, 2}); fclose (fid);
    code = sprintf (["addpath ('%s'); fid = fopen ('%s'); b = fread (fid, Inf, 'uint8=>uint8'); fclose (fid); " ...
                     "try, y = bytes2value (b); disp ('no error'); catch e, printf ('%%s|%%s\\n', e.identifier, e.message); end"], ...
                    alone, stream);
    [status, out] = system (sprintf ('"%s" --no-init-file --no-history --quiet --eval "%s"', ...
                                     fullfile (OCTAVE_HOME, 'bin', 'octave-cli'), code));
    assert (! isempty (strfind (out, "bytes2value:missingHelper|")), [code out]);
    assert (! isempty (strfind (out, [streams{k, 1} '.m'])), out);
    assert (! isempty (strfind (out, alone)), out);
  endfor
unwind_protect_cleanup
  confirm_recursive_rmdir (false, 'local');
  rmdir (alone, 's');
end_unwind_protect
printf ('missing helpers: %d reported\n', rows (streams));
